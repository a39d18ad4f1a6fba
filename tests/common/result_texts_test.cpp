// The result texts by device operation: the codes whose meaning depends on the operation,
// and the numbered text when no operation is known. (Every row's wording is pinned by the
// console's result text test, through the slots.)
#include "common/result_texts.h"

#include <gtest/gtest.h>

namespace q417 {
namespace {

using enum DeviceOperation;

TEST(ResultTexts, OperationPicksTheTextOfTwoThreeAndFive) {
  struct Case {
    int32_t code;
    std::optional<DeviceOperation> operation;
    const char* text;
  };
  const Case cases[] = {
      {2, kDownload, "Original file name is wrong. : 2"},
      {2, kRename, "File error! : 2"},
      {2, kStdFormat, "Flush Memory accese error. : 2"},
      {2, kDirectory, "directory read error. : 2"},
      {2, kGetTime, "TAMRIX Error :No=  2\nCheck the input value."},
      {3, kUpload, "Copy file name is wrong. : 3"},
      {3, kChangeDir, "Path name is wrong. : 3"},
      {3, kDeleteFile, "TAMRIX Error :No=  3\nCheck the input value."},
      {5, kMakeDir, "Memory over or\nalready exist the file/directory name. : 5"},
      {5, kRemoveDir, "file is exist or\nno directory attribute or root directory. : 5"},
      {5, kCopyFile, "TAMRIX Error :No=  5\nCheck the input value."},
      {2, std::nullopt, "TAMRIX Error :No=  2\nCheck the input value."},
      {5, std::nullopt, "TAMRIX Error :No=  5\nCheck the input value."},
      // The others mean the same on every operation, and without one.
      {-16, std::nullopt, "PC input value is wrong. :-16\nCheck the input value."},
      {16, kCheckDisk, "current directory  : 16"},
      {-3, std::nullopt, "Cancel! :-3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResultTextFor(c.code, c.operation), c.text) << c.code;
  }
}

}  // namespace
}  // namespace q417
