/*
 * q417tov32: the serial link to a Vantrel device.
 *
 * Every export runs one device command from start to end on the calling thread, inside the
 * library's progress dialog, and then returns. The leading four arguments are the same for
 * all of them:
 *   owner     the window that owns the progress dialog (in a Qt process the owning
 *             QWidget*; may be NULL; ignored in a process without a QApplication)
 *   port      serial port number n: the port is $VANTREL_COM<n>, else /dev/ttyS<n-1>; only
 *             the low byte counts, and only when this call opens the port
 *   viewMode  -2 dialog with texts and animation, -1 with progress bar, 0 minimised,
 *             n >= 1 minimised with a time limit of n seconds (1 means 2, except for u_end)
 *   baudCode  3 38400, 4 19200, 5 9600, 6 4800, 7 2400, 8 1200, 9 600, 10 300 bit/s;
 *             any other value 9600; used only when this call opens the port
 * and the last one, result, receives the result code (0 success). Each export returns 0 on
 * success and -1 on failure.
 *
 * Result codes: 0 success; > 0 error number of the device's disk operating system (2 and
 * 3 are also made by the library); < 0 made by the library. Their names are below.
 *
 * The link outlives calls: u_nego opens the port and negotiates, and the port stays open,
 * owned by this process, until u_end closes it or a negotiation fails. Any other command on
 * a closed link ends with -1.
 *
 * Buffers are owned by the caller. Outputs are written only on success, before the export
 * returns; the library keeps no pointer to them afterwards.
 *
 * Thread safety: only one call runs at a time in the whole system (per user), or per port
 * device with VANTREL_LOCK_SCOPE=port, and always one per process; a call made while another
 * runs, in any process or re-entrantly from the dialog's own event loop, returns -1 with -6
 * at once. In a Qt process, call from the GUI thread; elsewhere any
 * single thread may call.
 */
#ifndef Q417TOV32_H
#define Q417TOV32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define Q417_EXPORT __attribute__((visibility("default")))

/* Result codes (written through `result`). The device's own error numbers pass through
 * unchanged; the values here are the ones the library makes. */
#define Q417_OK 0             /* success */
#define Q417_DIR_READ_ERROR 2 /* a directory entry of u_dir is damaged (also the device's 2) */
#define Q417_NAME_WRONG 3     /* a device path or name is empty or too long (also the device's 3) */
#define Q417_ERR_COMM (-1)    /* no link, no answer, CAN, or a broken exchange or transfer */
#define Q417_BATTERY_LOW (-2) /* the device's batteries are low (never made by the library) */
#define Q417_CANCELLED (-3)   /* the user or q417_cancel cancelled the call */
#define Q417_FLASH_FAULT (-4) /* the device's flash memory failed (never made by the library) */
#define Q417_TIMEOUT (-5)     /* the viewMode time limit ran out */
#define Q417_BUSY (-6)        /* another call is running, or another process owns the port */
#define Q417_ERR_PC (-16)     /* the PC side: a local file, the disk, memory, an empty name */

/* The owner window: opaque to the library's callers. */
typedef void* q417_window;

/* Opens the link and negotiates with the device. If a port is already open, first probes the
 * link with u_ver; when that answers, returns 0 without negotiating again. Only the time
 * limit or cancel end a wait for a silent device; the port is then closed again. */
Q417_EXPORT int32_t u_nego(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t* result);

/* Closes the link: sends the end request and closes the port, whatever the outcome. Opens
 * the port first when none is open. */
Q417_EXPORT int32_t u_end(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t* result);

/* Resets the device. The port stays open. */
Q417_EXPORT int32_t u_reset(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t* result);

/* Reads the device's 8 version bytes into version (major, minor, then 6 bytes the device
 * defines). version is written only on success. */
Q417_EXPORT int32_t u_ver(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, char* version,
                          int32_t* result);

/* ---- Files and directories on the device's flash disk ----
 * Device paths and names are zero-terminated CP932 byte strings in the device's own syntax
 * (backslashes), sent as they are. Paths of u_del, u_rmdir, u_chdir and u_dir: 1 to 126
 * bytes, u_mkdir: 1 to 63, else result 3 and nothing is sent. Names of u_copy and u_ren:
 * empty gives -16, more than 62 bytes gives 3. */

/* Deletes a file. */
Q417_EXPORT int32_t u_del(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                          int32_t* result);
/* Makes, removes, changes to a directory. */
Q417_EXPORT int32_t u_mkdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                            int32_t* result);
Q417_EXPORT int32_t u_rmdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                            int32_t* result);
Q417_EXPORT int32_t u_chdir(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                            int32_t* result);
/* Copies srcName to dstName; renames oldName to newName. */
Q417_EXPORT int32_t u_copy(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* srcName,
                           const char* dstName, int32_t* result);
Q417_EXPORT int32_t u_ren(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* oldName,
                          const char* newName, int32_t* result);

/* One directory entry as u_dir stores it: 22 bytes, little-endian. */
#define Q417_DIR_ENTRY_SIZE 22
/* offset 0 DOS time (16 bits), 2 DOS date (16 bits), 4 a value the device sends (32 bits),
 * 8 attributes (0x10 directory), 9 the name, zero-terminated (13 bytes). */

/* Lists the directory or pattern `path`. Stores as many whole entries as entriesSize bytes
 * hold into entries (which may be NULL when entriesSize is 0) and returns the number of
 * entries the device reported, stored or not; *freeBytes receives the device's free space.
 * A damaged entry ends the listing with result 2; the entries before it stay in the buffer.
 * freeBytes is written only on success. */
Q417_EXPORT int32_t u_dir(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* path,
                          void* entries, int32_t entriesSize, int32_t* freeBytes, int32_t* result);

/* Room for the longest problem name of u_chkdsk, terminator included. */
#define Q417_PROBLEM_NAME_SIZE 513

/* One step of the disk check (the device keeps the check's state between calls): returns 1
 * with *problemKind (0 broken file, 1 illegal data added, 2 overlapping files, 3 illegal
 * link) and problemName (Q417_PROBLEM_NAME_SIZE bytes) for a problem found, or 0 when the
 * check is over, with the destroyed and floating cluster counts in clusterCounts[0..1]. */
Q417_EXPORT int32_t u_chkdsk(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t subCode,
                             int32_t* problemKind, char* problemName, int32_t* clusterCounts, int32_t* result);

/* Formats the flash disk with the given geometry (the low 16 bits of each value are sent)
 * at level 1, 2 or 3 (any other level is sent as 1). Only the time limit bounds the wait. */
Q417_EXPORT int32_t u_format(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t block,
                             int32_t sector, int32_t cluster, int32_t header, int32_t level, int32_t* result);
/* Formats with the device's standard geometry (all four values 0). */
Q417_EXPORT int32_t u_stdform(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t level,
                              int32_t* result);

/* ---- File transfers ----
 * Files move in 128-byte blocks with their size, DOS date and time (local time) and
 * attributes. */

/* Copies the device file devicePath (1 to 126 bytes, else 3) into the PC file localPath.
 * A regular file (or a new one) is written to a temporary file beside it and takes its place
 * only when the whole file, its times and its attributes arrived: a failed download leaves
 * no partial file and leaves a file that was there before as it was. Through a symbolic link
 * the file the link names is replaced and the link stays. A FIFO or a character device (a
 * terminal, /dev/null), or a file reached through /proc/PID/fd (/dev/stdout), is written in
 * place (a file at its end), without times or attributes, and keeps what was written before
 * a failure; a FIFO that no process reads gives -16. A folder that does not
 * exist or cannot be written, a directory or another kind of file gives -16 before the
 * device is contacted; so does, after the device's answer, too little free space on the
 * target's filesystem. A local write that fails gives -1; q417_last_pc_cause tells why.
 * The local file gets the device's date and time as its modification and access time and
 * the permission bits of the file it replaces (those of a new file otherwise); it loses
 * every write permission when the device marks it read-only, else its owner may write it.
 * Temporary files are named as q417_is_partial_download recognises; one left behind by a
 * process that has ended (killed, say) is removed by the next download into its folder. */
Q417_EXPORT int32_t u_download(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode,
                               const char* devicePath, const char* localPath, int32_t* result);
/* Copies the regular PC file localPath onto the device as deviceName (1 to 63 bytes, else
 * 3) with its size (at most 2^31 - 1 bytes), its modification time as local DOS date and
 * time, and the archive attribute. A file that cannot be opened or is not a regular file
 * (a FIFO, a device, a directory) gives -16 before anything is sent; a read error -16. */
Q417_EXPORT int32_t u_upload(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, const char* localPath,
                             const char* deviceName, int32_t* result);

/* ---- Device information ----
 * Date and time are six packed-BCD bytes YY MM DD hh mm ss, passed through unchanged. Each
 * output is written only on success. */
Q417_EXPORT int32_t u_gtime(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, uint8_t* dateTime,
                            int32_t* result);
Q417_EXPORT int32_t u_stime(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode,
                            const uint8_t* dateTime, int32_t* result);
/* The power reading, a signed value in the device's own units. */
Q417_EXPORT int32_t u_gpower(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, int32_t* power,
                             int32_t* result);
/* The 512-byte system parameter file: read into sysFile, or written from it in four blocks. */
#define Q417_SYSFILE_SIZE 512
Q417_EXPORT int32_t u_gsysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode, uint8_t* sysFile,
                               int32_t* result);
Q417_EXPORT int32_t u_ssysfile(q417_window owner, int32_t port, int32_t viewMode, int32_t baudCode,
                               const uint8_t* sysFile, int32_t* result);

/* ---- Aids for scripts (not device commands) ----
 * The exports above behave the same whether or not these are used. */

/* Cancels the call running in this process, as the progress dialog's cancel button does: the
 * call ends with -3 (a call already ending keeps its own result). Callable from any thread
 * while another thread is inside an export; not from a signal handler. Returns 0 when a
 * running call was told, -1 when none runs. */
Q417_EXPORT int32_t q417_cancel(void);

/* Reports the progress of u_download, u_upload, u_gsysfile and u_ssysfile: called after every
 * block with the bytes moved so far and the file's size, on the library's reader thread. It
 * must return quickly and call no export (q417_cancel excepted). NULL turns it off. */
typedef void (*q417_progress_fn)(void* context, int64_t bytesDone, int64_t bytesTotal);
Q417_EXPORT void q417_set_progress(q417_progress_fn progress, void* context);

/* The PC-side cause of the calling thread's last failed export: returns its errno value (0
 * when the PC was not the cause) and copies a one-line description naming what was done and
 * the path, such as "writing /home/ana/A.TXT: No space left on device", into text (cut to
 * size - 1 bytes and NUL-terminated; text may be NULL when size is 0). Every export clears
 * it when it starts.
 * The exports meant are the 21 device commands; the aids here leave it alone, so it can be
 * read after q417_set_progress(NULL, NULL). Every -16 of u_download and u_upload has a
 * cause (a file that cannot be created, opened, read, written, put in place, given its
 * times or its mode; too little room; not a regular file; a missing or read-only folder),
 * and so has a -1 that a local write caused.
 * Some -1 have a text and return 0, as no system error lies behind them: the line hung up
 * (the device or its adapter went away), a network port's connection was closed or broke, a
 * listing did not end, an upload's file changed size while it was sent; and so has the -16 of
 * every call while the shared link state is refused. */
Q417_EXPORT int32_t q417_last_pc_cause(char* text, int32_t size);

/* Who holds the link when a call on port ends with -6 (Q417_BUSY): returns the process id of
 * the program that has a port open between its calls, else of the one whose call is running,
 * under the lock that calls on port take (the machine's, or in the port scope that port's);
 * 0 when no live process holds it. *portFd, when portFd is not NULL, gets the holder's
 * descriptor of its open port (its path is the link /proc/PID/fd/FD), or -1. Changes nothing. */
Q417_EXPORT int32_t q417_link_holder(int32_t port, int32_t* portFd);

/* 1 when fileName (a name, or a path whose last part is looked at) has the form of the
 * temporary file of an unfinished download, else 0: a program that copies a folder onto the
 * device leaves such files out. */
Q417_EXPORT int32_t q417_is_partial_download(const char* fileName);

/* Whether the library writes a line of its own on stderr, "q417tov32: ...", when a network
 * port does not open or the shared link state is refused (on = 1, the default; 0 turns them
 * off). Those failures have their text in q417_last_pc_cause too: a program that prints it
 * turns the lines off, so the user reads each failure once. Callable from any thread. */
Q417_EXPORT void q417_set_messages(int32_t on);

/* The library's release, such as "1.1.0": a static string, valid for the life of the process,
 * never to be freed. Callable from any thread, at any time. */
Q417_EXPORT const char* q417_version(void);

#ifdef __cplusplus
}
#endif

#endif /* Q417TOV32_H */
