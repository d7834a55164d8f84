/* Compiled (not run) for other targets: the header's static assertions pin the 32-bit
 * layouts of the call record, items and lists; the helpers parse as C99 and C++ too. */
#include <pipetask/pt_helpers.h>

int main(void) {
    return (int)sizeof(TPluginCallRec) - (int)sizeof(TPluginCallRec);
}
