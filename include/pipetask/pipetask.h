/*
 * pipetask.h: the embedding interface of Pipetask, everything a host needs to load
 * libpipetask.so and drive it. Valid C99 and C++; any language with a C FFI can mirror it.
 * The inline helpers that create, fill, read and free strings, items and lists are in
 * <pipetask/pt_helpers.h>; a host that builds lists in C includes that header instead.
 *
 * Contents: result codes and constants, command words and parameter names, module roles, the
 * parameter-list layouts with their class descriptor, the call record, the host window record
 * (NoxMessageWindow) and its messages, the host's send functions, and the twelve exports with
 * their contracts (as function-pointer types and names, for dlsym).
 *
 * The life of a module object, in the order a host calls:
 *   1. dlopen the library; dlsym the twelve exports (PT_EXPORT_* names).
 *   2. ExecutePluginCommand "LOAD" with a call record naming an instance number of the host's
 *      choice (the first call that names a new number creates the module object).
 *   3. ProcessData for each packet; read the rows published in ResultValue before the next
 *      packet of the same object. GetEvents (twice) and GetLogEx when the window says so.
 *   4. ExecutePluginCommand "UNLOAD"; a call with ReleaseFlag destroys the object.
 *   5. dlclose: every object left is destroyed.
 * Calls out of that order have documented results (never a crash): a packet before "LOAD"
 * answers -3, one after "UNLOAD" -1; GetEvents before "LOAD" publishes no list; "UNLOAD" on
 * an object that is not loaded answers 0 and changes nothing.
 *
 * Threads. Every export may be called from any thread. Module objects are independent: two
 * threads may process packets of two objects at once. Calls on one object are serialised
 * inside it (commands one at a time; packets one at a time).
 *
 * Calls from inside the host window's callbacks. While a packet runs, the module sends log
 * lines and notifications to the host window on the packet's thread (NoxMessageWindow.send
 * and .post). A host whose window handles a message on that thread, inside the send, may call
 * from there:
 *   - any export on ANOTHER module object;
 *   - on the SAME object: the identity exports (GetPluginIntfVersion, GetAppMinVersion,
 *     GetModuleDescription, GetModuleType, MultiThreadSupport), GetCustomCommands, GetLogEx
 *     and GetEvents (both calls of the hand-over).
 * Refused on the same object, because the packet holds its processing lock and a command
 * takes the command lock before that lock: ProcessData and GetData answer -1,
 * ExecutePluginCommand answers -3; ShowOptionsDialog from inside any packet shows nothing and
 * sets ResultValue 0. They never wait for the packet, so none of them can deadlock.
 *
 * Ownership. The host owns the call record, its Params list and the input packet; the module
 * owns the lists it publishes (output rows, events) and the description text. Strings, items
 * and lists cross the boundary and are freed by either side with the C library's free (one
 * allocator per process).
 *
 * Layouts. A 32-bit build has exactly the historic layouts (call record 52 bytes, item 40,
 * list 28, rows list 32). A 64-bit build keeps the field order; fields that hold a pointer are
 * pointer-sized. The static_asserts at the end pin both.
 */
#ifndef PIPETASK_PIPETASK_H
#define PIPETASK_PIPETASK_H

#include <pipetask/pt_value.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__i386__)
#define PT_STDCALL __attribute__((stdcall))
#else
#define PT_STDCALL
#endif

/* ---- results and constants -------------------------------------------------------------- */

enum {
    PT_RESULT_OK = 0,
    PT_RESULT_REFUSED = -1,      /* bad record, unknown object, missing parameter, unloaded */
    PT_RESULT_NOT_HANDLED = -2,  /* command not handled */
    PT_RESULT_EXCEPTION = -3,    /* an exception was caught inside the module */
    PT_RESULT_COMPILE_ERROR = -4 /* the configured script does not compile */
};

#define PT_CALL_SIGNATURE 102u
#define PT_RELEASE_FLAG 0xFFu
#define PT_DATAKIND_LIST 1u     /* Buffer points at a parameter list */
#define PT_RESULTKIND_LIST 1u   /* ResultValue holds the address of a module-owned list */
#define PT_RESULTKIND_NUMBER 5u /* ResultValue holds a number */
#define PT_INTF_VERSION_MAJOR 4u
#define PT_INTF_VERSION_MINOR 0u

/* Command words of ExecutePluginCommand (the value of PT_PARAM_COMMAND; compared exactly). */
#define PT_CMD_LOAD "LOAD"
#define PT_CMD_UNLOAD "UNLOAD"
#define PT_CMD_SET_ITEMS "SET-ITEMS"
#define PT_CMD_ITEMS "ITEMS"
#define PT_CMD_SET_STATE "SET-STATE"
#define PT_CMD_EVENTS_SUPPORT "EVENTS-SUPPORT"
#define PT_CMD_EVENT "EVENT"
#define PT_CMD_SAVE_SETTINGS_NOW "SAVE-SETTINGS-NOW"
#define PT_CMD_LOAD_SETTINGS_NOW "LOAD-SETTINGS-NOW"

/* Parameter names in the call record's Params list (matched without regard to ASCII case). */
#define PT_PARAM_COMMAND "COMMAND"                        /* every command */
#define PT_PARAM_REGISTRY_PATH "RegistryPath"             /* LOAD: registry key of the settings */
#define PT_PARAM_INI_SECTION_PREFIX "INISectionPrefix"    /* LOAD: INI section prefix */
#define PT_PARAM_HANDLE "HANDLE"                          /* LOAD: dlopen handle of the host */
#define PT_PARAM_APPLICATION_NAME "ApplicationName"       /* LOAD: host module, if no HANDLE */
#define PT_PARAM_INI_FILE "INI-FILE"                      /* LOAD, UNLOAD, settings commands */
#define PT_PARAM_MESSAGES_WINDOW "MessagesProcessorHandle" /* any command: NoxMessageWindow* */
#define PT_PARAM_OWNER_FORM "OWNERFORM"                   /* any command, dialog: owner window */
#define PT_PARAM_LANGUAGE "LANGUAGE"                      /* any command, dialog: UI language */
#define PT_PARAM_ITEMS "ITEMS"                            /* SET-ITEMS: the parser items text */
#define PT_PARAM_RESULT "RESULT"                          /* ITEMS, SET-STATE, EVENTS-SUPPORT */
#define PT_PARAM_DATA_SOURCES "DATA-SOURCES-IN-CFG"       /* SET-STATE */
#define PT_PARAM_EVENT_TYPE "EVENT-TYPE"                  /* EVENT; also in every event row */
#define PT_PARAM_EVENT_GLOBAL "EVENT-GLOBAL"              /* in global event rows */

/* Module roles (TModuleType); a TModuleTypes set is one byte, bit n for ordinal n. */
typedef enum TModuleType {
    mttDataQuery = 0,
    mttDataParser = 1,
    mttDataExport = 2,
    mttEventsHandling = 3,
    mttLogging = 4,
    mttFilter = 5,
    mttDeviceLayer = 6,
    mttMenuExt = 7
} TModuleType;
typedef uint8_t TModuleTypes;
#define PT_MT_BIT(t) ((uint8_t)(1u << (t)))

typedef enum TModuleOption { moNoConfig = 0, moXMLOptions = 1 } TModuleOption;
typedef uint8_t TModuleOptions;

/* Window messages the module sends to the host window (first parameter: the HostTag). */
#define PT_WM_COPYDATA 0x004Au       /* second parameter: address of a NoxCopyData */
#define PT_WM_LOG_WAITING 0x0711u    /* log lines wait for GetLogEx */
#define PT_WM_EVENTS_WAITING 0x0713u /* events wait for GetEvents */
#define PT_COPYDATA_LOG_BLOCK 1u     /* earlier pending lines, each ended by CR LF */
#define PT_COPYDATA_LOG_LINE 2u      /* one new log line */

/* Log kinds; a log line starts with the byte kind + 1. */
enum { PT_LOG_ERROR = 0, PT_LOG_WARNING = 1, PT_LOG_INFO = 2 };

/* ---- parameter lists -------------------------------------------------------------------- */

#define PT_LIST_MAGIC 0xFDE2E4Bu
#define PT_NEW_ROW "$NEW_ROW$"
#define PT_NEW_ROW_LEN 9u
#define PT_ITEM_STATE_EMPTY 0u
#define PT_ITEM_STATE_SET 2u
#define PT_NOTIFY_ADDED 0
#define PT_NOTIFY_DELETED 2

struct PtParamsList;
struct PtParamsListItem;
struct PtListClass;

/*
 * Class descriptor of a list: the class name (a length-prefixed byte string: one length byte,
 * then the characters, then a zero byte) followed by the table of operations that must run in
 * the code of the side that created the list. Each side calls the other side's operations
 * through it. Error reports a list-index error and returns (it must not unwind through C
 * frames); the caller then fails the operation.
 */
typedef struct PtListClass {
    const char* ClassName;
    int (*Grow)(struct PtParamsList* self); /* enlarge Items; 0 on failure */
    void (*Notify)(struct PtParamsList* self, struct PtParamsListItem* item, int32_t action);
    void (*Clear)(struct PtParamsList* self);
    void (*Error)(struct PtParamsList* self, const char* message, intptr_t data);
    struct PtParamsList* (*Create)(const struct PtListClass* cls);
} PtListClass;

/* An item's class descriptor only names the class. */
typedef struct PtItemClass {
    const char* ClassName;
} PtItemClass;

/* TnoxParamsListItem: 40 bytes on 32-bit, 56 on 64-bit. */
typedef struct PtParamsListItem {
    const PtItemClass* Class;
    char* Name;      /* boundary byte string, as added (not trimmed) */
    char* LowerName; /* Name lower-cased; the lookup key */
    void* Unused12;
    uint8_t State; /* PT_ITEM_STATE_EMPTY or PT_ITEM_STATE_SET */
    uint8_t Unused17[7];
    PtValue Value;
} PtParamsListItem;

/* TnoxParamsList: 28 bytes on 32-bit, 48 on 64-bit. */
typedef struct PtParamsList {
    const PtListClass* Class;
    PtParamsListItem** Items;
    int32_t Count;
    int32_t Capacity;
    uint32_t Magic; /* PT_LIST_MAGIC while alive, 0 once destroyed */
    char* ListId;   /* "{8-4-4-4-12}" GUID text made at creation */
    void* Unused24;
} PtParamsList;

/* TnoxRowsParamsList: a list whose items form several rows (32 bytes on 32-bit). */
typedef struct PtRowsParamsList {
    PtParamsList List;
    uint32_t Unused28;
} PtRowsParamsList;

/* ---- call record ------------------------------------------------------------------------ */

#pragma pack(push, 1)
typedef struct TPluginCallRec {
    uint32_t Signature;   /* PT_CALL_SIGNATURE */
    uint8_t ReleaseFlag;  /* PT_RELEASE_FLAG: release the module object of InstanceId */
    uint32_t InstanceId;  /* 0 is never valid */
    uint32_t HostTag;     /* handed back in send functions and window messages */
    uint32_t SourceKey;   /* not used by this module */
    uint32_t SourceTag;   /* the data source of the packet being processed */
    uint8_t CallTypes;    /* TModuleTypes the call addresses */
    PtParamsList* Params; /* the call's parameter list */
    uint32_t Unused26;
    int32_t BufferSize; /* capacity of the text buffer at Buffer */
    uint8_t DataKind;   /* PT_DATAKIND_LIST: Buffer points at a parameter list */
    void* Buffer;       /* text buffer, or the input packet of ProcessData */
    uint32_t Unused39;
    int32_t ResultSize;
    uint8_t ResultKind;   /* PT_RESULTKIND_NUMBER or PT_RESULTKIND_LIST */
    intptr_t ResultValue; /* a length, a status or a list address */
} TPluginCallRec;
#pragma pack(pop)
typedef TPluginCallRec* PPluginCallRec;

/* ---- host window ------------------------------------------------------------------------ */

#define NOX_MESSAGE_WINDOW_MAGIC 0x574D584Eu /* "NXMW" */

/* The payload of PT_WM_COPYDATA. The bytes are valid only until the send returns: a host that
 * hands the message to another thread copies them first. */
typedef struct NoxCopyData {
    uintptr_t tag;
    uint32_t size;
    const void* data;
} NoxCopyData;

/*
 * A host-owned window that receives the module's messages. Its address is the value of the
 * command parameters "MessagesProcessorHandle" and "OWNERFORM". A null address or a wrong magic
 * number counts as no window.
 *   post: queue the message and return at once; nonzero when queued.
 *   send: deliver the message and wait for it to be handled, at most timeoutMs milliseconds;
 *         nonzero when it was handled in time (then *result holds the answer). A send that does
 *         not complete in time, or that the host refuses, returns 0.
 * Both may be called from any thread.
 */
typedef struct NoxMessageWindow {
    uint32_t magic;
    void* userData;
    int (*post)(struct NoxMessageWindow* self, uint32_t msg, uintptr_t wParam, intptr_t lParam);
    int (*send)(struct NoxMessageWindow* self, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                uint32_t timeoutMs, intptr_t* result);
} NoxMessageWindow;

/* ---- the host's send functions (exported by the host module, found with dlsym) ----------- */

typedef int32_t(PT_STDCALL* TfSendData)(uint32_t hostTag, uint32_t zero, uint32_t sourceTag,
                                        const void* data, int32_t count);
typedef int32_t(PT_STDCALL* TfSendString)(uint32_t hostTag, uint32_t zero, uint32_t sourceTag,
                                          const char* text);
typedef int32_t(PT_STDCALL* TfSendByte)(uint32_t hostTag, uint32_t zero, uint32_t sourceTag,
                                        uint32_t byteValue);

/* ---- the module's exports --------------------------------------------------------------- */

/*
 * Common terms. "The record check": rec is not null, Signature is PT_CALL_SIGNATURE, and
 * Params is not null unless ReleaseFlag is PT_RELEASE_FLAG. "Lookup": InstanceId (never 0)
 * names the module object; the first call naming a new number creates it (not loaded), a
 * call with ReleaseFlag = PT_RELEASE_FLAG destroys it and fails the lookup. "The data guard":
 * the record check and lookup, then a refusal (-1) when the object is unloaded (after its
 * last "UNLOAD"); a data call that meets an unloaded object still busy with another call waits
 * up to 30 s for it. No export lets an exception, signal or abort out: failures map to the
 * results given. Fields not named are neither read nor written.
 */

/* GetPluginIntfVersion (no record): the interface version, major in the low 16 bits, minor in
 * the high 16 bits: PT_INTF_VERSION_MAJOR | PT_INTF_VERSION_MINOR << 16 (4). Any time. */
#define PT_EXPORT_GET_PLUGIN_INTF_VERSION "GetPluginIntfVersion"
typedef uint32_t(PT_STDCALL* TGetPluginIntfVersion)(void);

/* GetAppMinVersion: reads InstanceId (lookup). The lowest host version the module needs
 * (4.0); -1.0 when rec is null or the lookup fails. */
#define PT_EXPORT_GET_APP_MIN_VERSION "GetAppMinVersion"
typedef float(PT_STDCALL* TGetAppMinVersion)(PPluginCallRec rec);

/* GetModuleDescription: reads InstanceId (lookup). The module's zero-terminated description
 * ("Pipetask"), owned by the module object and valid while it lives; null when the lookup
 * fails. */
#define PT_EXPORT_GET_MODULE_DESCRIPTION "GetModuleDescription"
typedef const char*(PT_STDCALL* TGetModuleDescription)(PPluginCallRec rec);

/* GetModuleType: reads InstanceId (lookup). The module roles as bits (bit n for role n) in
 * the low 16 bits, the module options shifted left by 16: 0x20 (mttFilter) for this module;
 * 0 when the lookup fails. */
#define PT_EXPORT_GET_MODULE_TYPE "GetModuleType"
typedef int32_t(PT_STDCALL* TGetModuleType)(PPluginCallRec rec);

/* MultiThreadSupport: reads InstanceId (lookup). 1: the host may call from several threads
 * (always, once the lookup succeeds); 0 when it fails. */
#define PT_EXPORT_MULTI_THREAD_SUPPORT "MultiThreadSupport"
typedef int32_t(PT_STDCALL* TMultiThreadSupport)(PPluginCallRec rec);

/* GetCustomCommands: reads InstanceId, Buffer, BufferSize; writes ResultKind (5) and
 * ResultValue (the text's length) and fills Buffer by the text buffer protocol (below). This
 * module has no custom commands: 0, ResultValue 0. 0 also when rec is null. */
#define PT_EXPORT_GET_CUSTOM_COMMANDS "GetCustomCommands"
typedef int32_t(PT_STDCALL* TGetCustomCommands)(PPluginCallRec rec);

/* ExecutePluginCommand: the record check and lookup; reads Params ("COMMAND" and the
 * parameters of the command, PT_PARAM_*), HostTag at "LOAD", CallTypes at "SET-STATE".
 *   -1  the record check or lookup failed (a release request always ends here, after
 *       destroying the object), or Params has no "COMMAND" (or it is Empty or Null);
 *   -3  Params is not a list (wrong magic), a command handler raised (the exception is also
 *       logged as an error line), or the command came from inside a command or packet of the
 *       same object on the same thread (a callback; refused without waiting);
 *   otherwise the command's result: "LOAD", "UNLOAD", "SET-STATE", "ITEMS", "SET-ITEMS",
 *   "EVENTS-SUPPORT" answer 0 (-1 when their required parameter is missing: "ITEMS" needs a
 *   "RESULT" item, "SET-STATE" a "RESULT" value, "SET-ITEMS" an "ITEMS" text); "EVENT" answers
 *   0 (-1 without "EVENT-TYPE"); the settings commands and unknown words answer -2.
 * "LOAD" counts: a second "LOAD" only counts, the matching "UNLOAD" only uncounts; "UNLOAD" on
 * an object that is not loaded answers 0 and changes nothing. Commands on one object run one
 * at a time; commands on different objects run in parallel. */
#define PT_EXPORT_EXECUTE_PLUGIN_COMMAND "ExecutePluginCommand"
typedef int32_t(PT_STDCALL* TExecutePluginCommand)(PPluginCallRec rec);

/* ShowOptionsDialog: reads InstanceId (lookup) and Params ("INI-FILE", "LANGUAGE",
 * "OWNERFORM"; may be null); writes ResultKind 5, ResultSize 4 and the status in ResultValue:
 * 1 accepted (every other object with the same "RegistryPath" then reloads its settings),
 * 0 not accepted (also: no display, or called from inside a packet), 2 lookup failed, 3 the
 * module has no dialog. Returns nothing; a null rec returns at once. Modal: returns when the
 * dialog closes. */
#define PT_EXPORT_SHOW_OPTIONS_DIALOG "ShowOptionsDialog"
typedef void(PT_STDCALL* TShowOptionsDialog)(PPluginCallRec rec);

/* GetLogEx: reads InstanceId, Buffer, BufferSize; writes ResultKind (5) and ResultValue. The
 * pending log lines (those the window did not take at once; at most 100, oldest dropped),
 * each line ended by CR LF, by the text buffer protocol; BufferSize 0 discards them. A line
 * is one byte (kind + 1: PT_LOG_*), "Pipetask. ", then the message with CR and LF blanked.
 * 0 also when rec is null or the lookup fails. Safe from inside the window's callbacks. */
#define PT_EXPORT_GET_LOG_EX "GetLogEx"
typedef int32_t(PT_STDCALL* TGetLogEx)(PPluginCallRec rec);

/* GetData: the data guard; reads CallTypes; writes ResultValue (0) and Buffer (null). This
 * module supplies no data: 0. -1 refused by the guard (also: from inside this object's own
 * packet), -3 an exception. */
#define PT_EXPORT_GET_DATA "GetData"
typedef int32_t(PT_STDCALL* TGetData)(PPluginCallRec rec);

/* GetEvents: the data guard; reads and writes ResultKind and ResultValue. A two-call
 * hand-over: a call whose ResultValue is not the address of the module's event list publishes
 * it (ResultKind PT_RESULTKIND_LIST, ResultValue its address; one row per event: optional
 * "EVENT-GLOBAL", "EVENT-TYPE" in upper case, the event's values, a row marker) and answers 0;
 * events raised later wait for the next publication, which keeps the earlier unconfirmed ones
 * first (at most 20000 items in all: above that the earlier ones are dropped). The host reads
 * the rows, then calls again with that address in ResultValue: the list is emptied, 0. Before
 * "LOAD" there is no list: 0 with ResultValue 0. -1 refused by the guard, -3 an exception.
 * Safe from inside the window's callbacks. */
#define PT_EXPORT_GET_EVENTS "GetEvents"
typedef int32_t(PT_STDCALL* TGetEvents)(PPluginCallRec rec);

/* ProcessData: the data guard; reads Params (must be a list), CallTypes, DataKind, Buffer (the
 * input packet: a list of one row, or rows ended by "$NEW_ROW$" markers), SourceTag; writes
 * ResultValue, ResultKind, and Buffer (null on return). The rows the script kept are published
 * in a module-owned list (ResultKind PT_RESULTKIND_LIST, ResultValue its address, each row
 * ended by a marker), valid and unchanged until the next packet of the same object but one.
 *    0  processed (a run-time error of the script ends the row loop and is logged; rows kept
 *       before it are published); also for an empty CallTypes (nothing runs);
 *   -1  refused by the guard: after "UNLOAD", a bad record, or from inside this object's own
 *       packet (a callback);
 *   -3  an exception: before "LOAD", Params or Buffer not a list, out of memory (logged:
 *       "Unable to execute ... Out of memory"; no rows are published);
 *   -4  the configured script does not compile (logged once per configuration).
 * Packets of one object are processed one at a time; of different objects, in parallel. */
#define PT_EXPORT_PROCESS_DATA "ProcessData"
typedef int32_t(PT_STDCALL* TProcessData)(PPluginCallRec rec);

/* The text buffer protocol (GetCustomCommands, GetLogEx): ResultValue := the text's length in
 * bytes. Empty text, or longer than BufferSize: nothing is copied, 0 (call again with a larger
 * buffer). Otherwise the bytes go to Buffer without a terminating zero and the length is the
 * answer. */

/* ---- layout checks ---------------------------------------------------------------------- */

#if defined(__cplusplus)
#define PT_LAYOUT_ASSERT(cond, msg) static_assert(cond, msg)
#else /* C99 has no static_assert: a negative array size stops the build */
#define PT_LAYOUT_CAT2(a, b) a##b
#define PT_LAYOUT_CAT(a, b) PT_LAYOUT_CAT2(a, b)
#define PT_LAYOUT_ASSERT(cond, msg)                                                                \
    typedef char PT_LAYOUT_CAT(pt_layout_check_, __LINE__)[(cond) ? 1 : -1]
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
PT_LAYOUT_ASSERT(sizeof(TPluginCallRec) == 52, "32-bit call record is 52 bytes");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, Params) == 22, "Params at 22");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, BufferSize) == 30, "BufferSize at 30");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, Buffer) == 35, "Buffer at 35");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, ResultSize) == 43, "ResultSize at 43");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, ResultValue) == 48, "ResultValue at 48");
PT_LAYOUT_ASSERT(sizeof(PtParamsListItem) == 40, "32-bit item is 40 bytes");
PT_LAYOUT_ASSERT(offsetof(PtParamsListItem, State) == 16, "State at 16");
PT_LAYOUT_ASSERT(offsetof(PtParamsListItem, Value) == 24, "Value at 24");
PT_LAYOUT_ASSERT(sizeof(PtParamsList) == 28, "32-bit list is 28 bytes");
PT_LAYOUT_ASSERT(offsetof(PtParamsList, Magic) == 16, "Magic at 16");
PT_LAYOUT_ASSERT(offsetof(PtParamsList, ListId) == 20, "ListId at 20");
PT_LAYOUT_ASSERT(sizeof(PtRowsParamsList) == 32, "32-bit rows list is 32 bytes");
#else
PT_LAYOUT_ASSERT(sizeof(TPluginCallRec) == 64, "64-bit call record is 64 bytes");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, Params) == 22, "Params at 22");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, BufferSize) == 34, "BufferSize at 34");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, Buffer) == 39, "Buffer at 39");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, ResultSize) == 51, "ResultSize at 51");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, ResultValue) == 56, "ResultValue at 56");
PT_LAYOUT_ASSERT(sizeof(PtParamsListItem) == 56, "64-bit item is 56 bytes");
PT_LAYOUT_ASSERT(offsetof(PtParamsListItem, State) == 32, "State at 32");
PT_LAYOUT_ASSERT(offsetof(PtParamsListItem, Value) == 40, "Value at 40");
PT_LAYOUT_ASSERT(sizeof(PtParamsList) == 48, "64-bit list is 48 bytes");
PT_LAYOUT_ASSERT(offsetof(PtParamsList, Magic) == 24, "Magic at 24");
PT_LAYOUT_ASSERT(offsetof(PtParamsList, ListId) == 32, "ListId at 32");
PT_LAYOUT_ASSERT(sizeof(PtRowsParamsList) == 56, "64-bit rows list is 56 bytes");
#endif
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, ReleaseFlag) == 4, "ReleaseFlag at 4");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, InstanceId) == 5, "InstanceId at 5");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, SourceTag) == 17, "SourceTag at 17");
PT_LAYOUT_ASSERT(offsetof(TPluginCallRec, CallTypes) == 21, "CallTypes at 21");

#ifdef __cplusplus
}
#endif

#endif /* PIPETASK_PIPETASK_H */
