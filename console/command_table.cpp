/*
 * Binds each slot's row to a library export, through a small forwarding function where the export
 * is not put in the table directly. CTovCmdSet uses this table by default and chooses a command
 * class by the row's kind, so the kind and the filled entry of a row have to agree. The forwarders
 * pass the caller's buffers on without copying and return the export's own return value unchanged.
 */
#include "console/command_table.h"

namespace morvane {

namespace {

// The buffers are plain bytes; each export gets them as the pointer type it declares.
uint8_t* Bytes(char* buffer) { return reinterpret_cast<uint8_t*>(buffer); }

// A lambda without captures converts to a plain function pointer, which is what the row stores.
// Pointers to functions with different parameter types do not convert into each other, but an
// argument may convert during a call, so the forwarder bridges such differences. w, p, v and b are
// owner, port, ViewMode and baud code.
constexpr OneBufExport kDel = [](q417_window w, int32_t p, int32_t v, int32_t b, char* path, int32_t* r) {
  return u_del(w, p, v, b, path, r);
};
constexpr OneBufExport kMkdir = [](q417_window w, int32_t p, int32_t v, int32_t b, char* path, int32_t* r) {
  return u_mkdir(w, p, v, b, path, r);
};
constexpr OneBufExport kRmdir = [](q417_window w, int32_t p, int32_t v, int32_t b, char* path, int32_t* r) {
  return u_rmdir(w, p, v, b, path, r);
};
constexpr OneBufExport kChdir = [](q417_window w, int32_t p, int32_t v, int32_t b, char* path, int32_t* r) {
  return u_chdir(w, p, v, b, path, r);
};
// char* does not convert to uint8_t* by itself, hence Bytes. It is the same memory, so whatever
// the export writes lands in the set's first buffer.
constexpr OneBufExport kGtime = [](q417_window w, int32_t p, int32_t v, int32_t b, char* time, int32_t* r) {
  return u_gtime(w, p, v, b, Bytes(time), r);
};
constexpr OneBufExport kStime = [](q417_window w, int32_t p, int32_t v, int32_t b, char* time, int32_t* r) {
  return u_stime(w, p, v, b, Bytes(time), r);
};
// The order of the buffers matters: RunNameCommand stores the dialog's first text, the old name,
// in the first buffer, which arrives here as src.
constexpr TwoBufExport kCopy = [](q417_window w, int32_t p, int32_t v, int32_t b, char* src, char* dst, int32_t* r) {
  return u_copy(w, p, v, b, src, dst, r);
};
constexpr TwoBufExport kRen = [](q417_window w, int32_t p, int32_t v, int32_t b, char* from, char* to, int32_t* r) {
  return u_ren(w, p, v, b, from, to, r);
};
constexpr TwoBufExport kDownload = [](q417_window w, int32_t p, int32_t v, int32_t b, char* device, char* local,
                                      int32_t* r) { return u_download(w, p, v, b, device, local, r); };
// The reverse of kDownload: here the PC file comes first and the device file second.
// RunNameCommand encodes each buffer for its side on that assumption, so swapping the two would
// hand each name over in the other side's encoding.
constexpr TwoBufExport kUpload = [](q417_window w, int32_t p, int32_t v, int32_t b, char* local, char* device,
                                    int32_t* r) { return u_upload(w, p, v, b, local, device, r); };
constexpr SysFileExport kGsysfile = [](q417_window w, int32_t p, int32_t v, int32_t b, char* file, int32_t* r) {
  return u_gsysfile(w, p, v, b, Bytes(file), r);
};
constexpr SysFileExport kSsysfile = [](q417_window w, int32_t p, int32_t v, int32_t b, char* file, int32_t* r) {
  return u_ssysfile(w, p, v, b, Bytes(file), r);
};
// The row type's argument word travels as room and the address of the value word as freeBytes, so
// the free space of a listing ends up in the set's m_value.
constexpr DirExport kDir = [](q417_window w, int32_t p, int32_t v, int32_t b, char* path, char* entries, int32_t room,
                              int32_t* freeBytes,
                              int32_t* r) { return u_dir(w, p, v, b, path, entries, room, freeBytes, r); };

constexpr const char* kDisabledLabel = "---------";

}  // namespace

// Row order is the slot number, so a row put in the middle shifts every later command away from
// its CommandSlot name. Entries not named in a row stay null, and a row whose kind points at a
// null entry yields an empty slot. With fewer rows than kCommandRows the rest would have kind 0,
// which MakeCommand also leaves empty. The table is visible to other sources because the header
// declares it extern; a const is otherwise local to its file.
const CommandRow g_commandTable[kCommandRows] = {
    {.label = "Connect", .kind = kKindNoArg, .defaultViewMode = 3, .enabled = 1, .noArg = u_nego},
    {.label = "Disconn.", .kind = kKindNoArg, .defaultViewMode = 2, .enabled = 1, .noArg = u_end},
    {.label = "Reset", .kind = kKindNoArg, .defaultViewMode = 2, .enabled = 1, .noArg = u_reset},
    {.label = "Delete File", .kind = kKindOneBuf, .defaultViewMode = -2, .enabled = 1, .oneBuf = kDel},
    {.label = "Make Dir.", .kind = kKindOneBuf, .defaultViewMode = -2, .enabled = 1, .oneBuf = kMkdir},
    {.label = "Remeve Dir.", .kind = kKindOneBuf, .defaultViewMode = -2, .enabled = 1, .oneBuf = kRmdir},
    {.label = "Change Dir.", .kind = kKindOneBuf, .defaultViewMode = -2, .enabled = 1, .oneBuf = kChdir},
    {.label = "Get Time", .kind = kKindOneBuf, .defaultViewMode = 2, .enabled = 1, .oneBuf = kGtime},
    {.label = "Set Time", .kind = kKindOneBuf, .defaultViewMode = 2, .enabled = 1, .oneBuf = kStime},
    {.label = "Version", .kind = kKindOneBuf, .defaultViewMode = 2, .enabled = 1, .oneBuf = u_ver},
    {.label = "Copy File", .kind = kKindTwoBuf, .defaultViewMode = -2, .enabled = 1, .twoBuf = kCopy},
    {.label = "Rename", .kind = kKindTwoBuf, .defaultViewMode = -2, .enabled = 1, .twoBuf = kRen},
    {.label = "download", .kind = kKindTwoBuf, .defaultViewMode = -1, .enabled = 1, .twoBuf = kDownload},
    {.label = "upload", .kind = kKindTwoBuf, .defaultViewMode = -1, .enabled = 1, .twoBuf = kUpload},
    // The system parameter file: the commands exist, their buttons are greyed.
    {.label = kDisabledLabel, .kind = kKindSysFile, .defaultViewMode = 2, .enabled = 0, .sysFile = kGsysfile},
    {.label = kDisabledLabel, .kind = kKindSysFile, .defaultViewMode = 2, .enabled = 0, .sysFile = kSsysfile},
    {.label = "Get Power", .kind = kKindPower, .defaultViewMode = 2, .enabled = 1, .power = u_gpower},
    {.label = "Std format", .kind = kKindStdForm, .defaultViewMode = -2, .enabled = 1, .stdForm = u_stdform},
    {.label = "format...", .kind = kKindGeoFormat, .defaultViewMode = -2, .enabled = 1, .geoFormat = u_format},
    {.label = "DIR info.", .kind = kKindDir, .defaultViewMode = -2, .enabled = 1, .dir = kDir},
    {.label = "Chkdisk", .kind = kKindChkdsk, .defaultViewMode = -2, .enabled = 1, .chkdsk = u_chkdsk},
};

}  // namespace morvane
