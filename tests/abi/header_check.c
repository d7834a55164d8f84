/* The declarations header on its own, as a host that only declares the boundary sees it. */
#include <pipetask/pipetask.h>

#if defined(EOF) || defined(GRND_NONBLOCK)
#error "pipetask.h must not bring in <stdio.h> or <sys/random.h>"
#endif

/* Every export type and name is declared. */
static const char* const kExports[] = {
    PT_EXPORT_GET_PLUGIN_INTF_VERSION, PT_EXPORT_GET_APP_MIN_VERSION,
    PT_EXPORT_GET_MODULE_DESCRIPTION,  PT_EXPORT_GET_MODULE_TYPE,
    PT_EXPORT_MULTI_THREAD_SUPPORT,    PT_EXPORT_GET_CUSTOM_COMMANDS,
    PT_EXPORT_EXECUTE_PLUGIN_COMMAND,  PT_EXPORT_SHOW_OPTIONS_DIALOG,
    PT_EXPORT_GET_LOG_EX,              PT_EXPORT_GET_DATA,
    PT_EXPORT_GET_EVENTS,              PT_EXPORT_PROCESS_DATA};
typedef char pt_twelve_exports[(sizeof kExports / sizeof *kExports == 12) ? 1 : -1];

const char* pt_header_check_export(int i) {
    return kExports[i];
}
