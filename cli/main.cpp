#include "cli/cli_main.h"

int main(int argc, char** argv) { return vantrel::CliMain(argc, argv); }
