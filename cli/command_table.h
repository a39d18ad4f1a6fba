// Every subcommand: its name, operands, handler and help text.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"

namespace vantrel {

struct CommandRow {
  const char* name;
  const char* usage;    // operands and options after the name
  const char* summary;  // one line
  const char* details;  // the rest of its --help
  int minOperands;
  int maxOperands;         // -1: any number
  CommandHandler handler;  // nullptr: handled without a session, by local
  LocalHandler local = nullptr;
};

const CommandRow* FindCommand(const std::string& name);
// Every command's name, in the table's order.
std::vector<std::string> CommandNames();
// Whether count operands are what row takes.
bool OperandsFit(const CommandRow& row, size_t count);

// `vantrel --help`: usage, options, the list of subcommands.
std::string ProgramHelp();
// `vantrel CMD --help`.
std::string CommandHelp(const CommandRow& row);

}  // namespace vantrel
