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
 * 3 are also made by the library); -1 communication error; -3 cancelled; -5 time limit;
 * -6 another call is running, or another process owns the port; -16 error on the PC side.
 *
 * The link outlives calls: u_nego opens the port and negotiates, and the port stays open,
 * owned by this process, until u_end closes it or a negotiation fails. Any other command on
 * a closed link ends with -1.
 *
 * Buffers are owned by the caller. Outputs are written only on success, before the export
 * returns; the library keeps no pointer to them afterwards.
 *
 * Thread safety: only one call runs at a time in the whole system (per user); a call made
 * while another runs, in any process or re-entrantly from the dialog's own event loop,
 * returns -1 with -6 at once. In a Qt process, call from the GUI thread; elsewhere any
 * single thread may call.
 */
#ifndef Q417TOV32_H
#define Q417TOV32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define Q417_EXPORT __attribute__((visibility("default")))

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

#ifdef __cplusplus
}
#endif

#endif /* Q417TOV32_H */
