/* The seam between the library and its progress-dialog plugin: plain C types only, so that
 * the library links no Qt and nothing but these calls crosses. The plugin returns its table
 * from q417_dialog_plugin; every handle is one dialog, used on the dialog's thread unless a
 * call says otherwise. No call throws. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever the table changes; a plugin of another version is not used. */
#define Q417_DIALOG_PLUGIN_VERSION 1
#define Q417_DIALOG_PLUGIN_ENTRY "q417_dialog_plugin"

/* What the dialog hands back to the controller, on the dialog's thread. */
typedef struct Q417DialogEvents {
  void* context;
  void (*timer)(void* context, int id);
  void (*cancel)(void* context);
} Q417DialogEvents;

typedef struct Q417DialogPlugin {
  /* True when the process has a QApplication and the caller runs on its thread. */
  int (*gui_ready)(void);
  /* A hidden, disabled dialog owned by the QWidget* owner (may be NULL); NULL when it cannot
   * be made. events must outlive the dialog. */
  void* (*create)(void* owner, const Q417DialogEvents* events);
  void (*destroy)(void* dialog);

  /* The controller's side (ControllerHost). */
  void (*start_timer)(void* dialog, int id, int period_ms);
  void (*stop_timer)(void* dialog, int id);
  void (*end_dialog)(void* dialog);
  void (*post_end)(void* dialog); /* any thread; never waits */
  void (*show_dialog)(void* dialog, int minimised);
  int (*dialog_enabled)(void* dialog);
  void (*enable_dialog)(void* dialog);
  void (*enable_cancel)(void* dialog);
  /* packet: the request as it goes on the wire, without its checksum. */
  void (*present)(void* dialog, const uint8_t* packet, int size, int32_t view_mode);
  void (*show_cancel_text)(void* dialog);
  void (*post_progress)(void* dialog, int steps); /* any thread; never waits */

  /* The modal run. */
  int (*ended)(void* dialog);
  void (*open_modal)(void* dialog); /* application-modal, shown */
  void (*exec_modal)(void* dialog); /* until the end, then hidden */
  void (*stop_timers)(void* dialog);
  void (*post_cancel)(void* dialog); /* any thread; never waits */
} Q417DialogPlugin;

typedef const Q417DialogPlugin* (*Q417DialogPluginEntry)(int version);

#ifdef __cplusplus
}
#endif
