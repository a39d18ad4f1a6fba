// The device's operations, one per export. Result texts are chosen by operation, so that the
// command line, Morvane's console (through its slots) and the mount ask for them alike.
#pragma once

namespace q417 {

enum class DeviceOperation {
  kConnect,     // u_nego
  kDisconnect,  // u_end
  kReset,       // u_reset
  kDeleteFile,  // u_del
  kMakeDir,     // u_mkdir
  kRemoveDir,   // u_rmdir
  kChangeDir,   // u_chdir
  kGetTime,     // u_gtime
  kSetTime,     // u_stime
  kVersion,     // u_ver
  kCopyFile,    // u_copy
  kRename,      // u_ren
  kDownload,    // u_download
  kUpload,      // u_upload
  kGetSysFile,  // u_gsysfile
  kSetSysFile,  // u_ssysfile
  kGetPower,    // u_gpower
  kStdFormat,   // u_stdform
  kFormat,      // u_format
  kDirectory,   // u_dir
  kCheckDisk,   // u_chkdsk
};

}  // namespace q417
