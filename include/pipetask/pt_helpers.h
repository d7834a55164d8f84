/*
 * pt_helpers.h: inline helpers over the boundary types of <pipetask/pipetask.h>: UTF-8/UTF-16
 * conversion, the system's lower-case mapping of names, GUID texts, items and lists (create,
 * append, find, copy rows, free) and the list classes a host uses for the lists it creates.
 * Host and module both use these helpers, so both sides follow one code path and one
 * allocator (the C library's malloc/free). Valid C99 and C++; Linux (getrandom).
 */
#ifndef PIPETASK_PT_HELPERS_H
#define PIPETASK_PT_HELPERS_H

#include <pipetask/pipetask.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- text helpers ----------------------------------------------------------------------- */

/* A constant byte string (refcount -1) can be declared by a host as
 *   static struct { int32_t rc; uint32_t len; char s[4]; } k = {-1, 3, "abc"};  -> k.s */

/* UTF-8 to UTF-16. Writes at most `cap` units when out is non-null; returns the units needed.
 * Malformed bytes become U+FFFD. */
static inline uint32_t pt_utf8_to_utf16(const char* in, uint32_t len, uint16_t* out, uint32_t cap) {
    const unsigned char* s = (const unsigned char*)in;
    uint32_t i = 0, n = 0;
    while (i < len) {
        uint32_t c = s[i], need = 0, cp, k;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            need = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            need = 3;
        } else {
            cp = 0xFFFD;
        }
        for (k = 1; k <= need; k++) {
            if (i + k >= len || (s[i + k] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (k <= need || (need == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (need == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            cp = 0xFFFD;
            need = 0;
        }
        i += need + 1;
        if (cp >= 0x10000) {
            if (out && n + 1 < cap) {
                out[n] = (uint16_t)(0xD800 + ((cp - 0x10000) >> 10));
                out[n + 1] = (uint16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            n += 2;
        } else {
            if (out && n < cap) out[n] = (uint16_t)cp;
            n += 1;
        }
    }
    return n;
}

/* UTF-16 to UTF-8. Writes at most `cap` bytes when out is non-null; returns the bytes needed.
 * Unpaired surrogates become U+FFFD. */
static inline uint32_t pt_utf16_to_utf8(const uint16_t* in, uint32_t units, char* out,
                                        uint32_t cap) {
    uint32_t i = 0, n = 0;
    while (i < units) {
        uint32_t cp = in[i++];
        unsigned char buf[4];
        uint32_t k, m;
        if (cp >= 0xD800 && cp <= 0xDBFF && i < units && in[i] >= 0xDC00 && in[i] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i++] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (cp < 0x80) {
            buf[0] = (unsigned char)cp;
            m = 1;
        } else if (cp < 0x800) {
            buf[0] = (unsigned char)(0xC0 | (cp >> 6));
            buf[1] = (unsigned char)(0x80 | (cp & 0x3F));
            m = 2;
        } else if (cp < 0x10000) {
            buf[0] = (unsigned char)(0xE0 | (cp >> 12));
            buf[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = (unsigned char)(0x80 | (cp & 0x3F));
            m = 3;
        } else {
            buf[0] = (unsigned char)(0xF0 | (cp >> 18));
            buf[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = (unsigned char)(0x80 | (cp & 0x3F));
            m = 4;
        }
        for (k = 0; k < m; k++, n++)
            if (out && n < cap) out[n] = (char)buf[k];
    }
    return n;
}

/* Stores UTF-8 text as a wide string value (the form in which list values carry text). */
static inline int pt_value_set_text(PtValue* v, const char* utf8, uint32_t len) {
    const unsigned char* s = (const unsigned char*)utf8;
    uint32_t units, i = 0;
    uint16_t* w = NULL;
    while (i < len && s[i] < 0x80) i++;
    if (i == len) { /* ASCII (most texts): one unit per byte, one pass */
        units = len;
        if (units) {
            w = pt_wstr_new(NULL, units);
            if (!w) return 0;
            for (i = 0; i < len; i++) w[i] = s[i];
        }
    } else {
        units = pt_utf8_to_utf16(utf8, len, NULL, 0);
        if (units) {
            w = pt_wstr_new(NULL, units);
            if (!w) return 0;
            pt_utf8_to_utf16(utf8, len, w, units);
        }
    }
    pt_value_clear(v);
    v->vt = PT_VAR_OLESTR;
    v->u.wstr = w;
    return 1;
}

/* The system's lower-case mapping of a name: A-Z, and the capital letters of Latin-1,
 * Latin Extended-A, Greek and Cyrillic (each keeps its UTF-8 length). */
static inline void pt_lower_name(char* s, uint32_t len) {
    unsigned char* p = (unsigned char*)s;
    uint32_t i = 0;
    while (i < len) {
        uint32_t c = p[i];
        if (c >= 'A' && c <= 'Z') {
            p[i] = (unsigned char)(c + 32);
            i++;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < len && (p[i + 1] & 0xC0) == 0x80) {
            uint32_t cp = ((c & 0x1F) << 6) | (p[i + 1] & 0x3F), lo = cp;
            if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) ||
                (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) || (cp >= 0x410 && cp <= 0x42F))
                lo = cp + 0x20;
            else if (cp >= 0x400 && cp <= 0x40F)
                lo = cp + 0x50;
            else if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177))
                lo = cp | 1;
            else if (((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) && (cp & 1))
                lo = cp + 1;
            else if (cp == 0x178)
                lo = 0xFF;
            if (lo != cp) {
                p[i] = (unsigned char)(0xC0 | (lo >> 6));
                p[i + 1] = (unsigned char)(0x80 | (lo & 0x3F));
            }
            i += 2;
        } else {
            i++;
        }
    }
}

/* A new version-4 GUID in registry form "{8-4-4-4-12}" (upper-case hex) as a boundary string;
 * null when no memory. */
static inline char* pt_guid_text(void) {
    unsigned char b[16];
    char text[39];
    size_t got = 0;
    while (got < sizeof b) {
        ssize_t r = getrandom(b + got, sizeof b - got, 0);
        if (r <= 0) break;
        got += (size_t)r;
    }
    if (got < sizeof b) { /* no entropy source: still unique enough within the process */
        static uint32_t counter;
        uint64_t seed = (uint64_t)(uintptr_t)&got ^
                        ((uint64_t)__atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED) << 32);
        size_t i;
        for (i = 0; i < sizeof b; i++) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            b[i] = (unsigned char)(seed >> 33);
        }
    }
    b[6] = (unsigned char)((b[6] & 0x0F) | 0x40);
    b[8] = (unsigned char)((b[8] & 0x3F) | 0x80);
    { /* "{" 4 bytes "-" 2 "-" 2 "-" 2 "-" 6 "}", two upper-case hex digits a byte */
        static const char hex[] = "0123456789ABCDEF";
        size_t i, o = 0;
        text[o++] = '{';
        for (i = 0; i < sizeof b; i++) {
            if (i == 4 || i == 6 || i == 8 || i == 10) text[o++] = '-';
            text[o++] = hex[b[i] >> 4];
            text[o++] = hex[b[i] & 15];
        }
        text[o++] = '}';
        text[o] = 0;
    }
    return pt_str_new(text, 38);
}

/* ---- items ------------------------------------------------------------------------------ */

static const PtItemClass pt_item_class = {"\x12TnoxParamsListItem"};

/* A new item named by `name` (len bytes) holding a copy of `value` (null: Empty); State is
 * set as the list operations set it (2). Null when no memory. */
static inline PtParamsListItem* pt_item_new(const char* name, uint32_t len, const PtValue* value) {
    PtParamsListItem* it = (PtParamsListItem*)calloc(1, sizeof(PtParamsListItem));
    if (!it) return NULL;
    it->Class = &pt_item_class;
    if (len) {
        it->Name = pt_str_new(name, len);
        it->LowerName = pt_str_new(name, len);
        if (!it->Name || !it->LowerName) {
            pt_str_release(it->Name);
            pt_str_release(it->LowerName);
            free(it);
            return NULL;
        }
        pt_lower_name(it->LowerName, len);
    }
    it->State = PT_ITEM_STATE_SET;
    if (value) pt_value_copy(&it->Value, value);
    return it;
}

/* A new item sharing the name strings of `src` and holding a copy of its value. */
static inline PtParamsListItem* pt_item_copy(const PtParamsListItem* src) {
    PtParamsListItem* it = (PtParamsListItem*)calloc(1, sizeof(PtParamsListItem));
    if (!it) return NULL;
    it->Class = &pt_item_class;
    it->Name = src->Name;
    it->LowerName = src->LowerName;
    pt_str_addref(it->Name);
    pt_str_addref(it->LowerName);
    it->State = PT_ITEM_STATE_SET;
    pt_value_copy(&it->Value, &src->Value);
    return it;
}

/* Destroys an item: empties its value, releases its name texts, frees it. */
static inline void pt_item_free(PtParamsListItem* it) {
    if (!it) return;
    pt_value_clear(&it->Value);
    pt_str_release(it->Name);
    pt_str_release(it->LowerName);
    free(it);
}

static inline int pt_item_name_is(const PtParamsListItem* it, const char* name, uint32_t len) {
    return pt_str_bytes(it->Name) == len && (len == 0 || memcmp(it->Name, name, len) == 0);
}

static inline int pt_item_is_new_row(const PtParamsListItem* it) {
    return pt_item_name_is(it, PT_NEW_ROW, PT_NEW_ROW_LEN);
}

/* ---- lists: default operations of a list class ------------------------------------------ */

static inline int pt_list_grow_default(PtParamsList* self) {
    int32_t cap = self->Capacity;
    int32_t grown = cap < 8 ? 8 : (cap > 0x3FFFFFFF / 2 ? 0x3FFFFFFF : cap + cap / 2);
    PtParamsListItem** items;
    if (grown <= cap) return 0;
    items = (PtParamsListItem**)realloc(self->Items, (size_t)grown * sizeof(PtParamsListItem*));
    if (!items) return 0;
    self->Items = items;
    self->Capacity = grown;
    return 1;
}

static inline void pt_list_notify_default(PtParamsList* self, PtParamsListItem* item,
                                          int32_t action) {
    (void)self;
    (void)item;
    (void)action;
}

static inline void pt_list_error_default(PtParamsList* self, const char* message, intptr_t data) {
    (void)self;
    (void)message;
    (void)data;
}

/* Replaces the pointer at i (0 <= i < Count), notifying the old item's removal and the new
 * one's arrival. Returns 0 (after Error) when i is out of range. */
static inline int pt_list_put(PtParamsList* self, int32_t i, PtParamsListItem* item) {
    PtParamsListItem* old;
    if (i < 0 || i >= self->Count) {
        self->Class->Error(self, "List index out of bounds (%d)", i);
        return 0;
    }
    old = self->Items[i];
    self->Items[i] = item;
    if (old) self->Class->Notify(self, old, PT_NOTIFY_DELETED);
    if (item) self->Class->Notify(self, item, PT_NOTIFY_ADDED);
    return 1;
}

static inline void pt_list_clear_default(PtParamsList* self) {
    int32_t i;
    for (i = 0; i < self->Count; i++) {
        PtParamsListItem* it = self->Items[i];
        if (!it) continue;
        pt_list_put(self, i, NULL);
        pt_item_free(it);
    }
    self->Count = 0;
    self->Capacity = 0;
    free(self->Items);
    self->Items = NULL;
}

/* Fills a freshly allocated (zeroed) list object: magic, a new list id, empty. */
static inline int pt_list_init(PtParamsList* self, const PtListClass* cls) {
    self->Class = cls;
    self->Items = NULL;
    self->Count = 0;
    self->Capacity = 0;
    self->Unused24 = NULL;
    self->ListId = pt_guid_text();
    if (!self->ListId) return 0;
    self->Magic = PT_LIST_MAGIC;
    return 1;
}

static inline int pt_class_name_is(const PtListClass* cls, const char* name) {
    size_t n = strlen(name), i;
    const unsigned char* s = (const unsigned char*)cls->ClassName;
    if (!s || s[0] != n) return 0;
    for (i = 0; i < n; i++) {
        unsigned char a = s[1 + i], b = (unsigned char)name[i];
        if (a >= 'A' && a <= 'Z') a = (unsigned char)(a + 32);
        if (b >= 'A' && b <= 'Z') b = (unsigned char)(b + 32);
        if (a != b) return 0;
    }
    return 1;
}

static inline PtParamsList* pt_list_create_default(const PtListClass* cls) {
    size_t size = pt_class_name_is(cls, "TnoxRowsParamsList") ? sizeof(PtRowsParamsList)
                                                              : sizeof(PtParamsList);
    PtParamsList* l = (PtParamsList*)calloc(1, size);
    if (!l) return NULL;
    if (!pt_list_init(l, cls)) {
        free(l);
        return NULL;
    }
    return l;
}

/* The classes a host uses for the lists it creates. */
static const PtListClass pt_host_list_class = {"\x0eTnoxParamsList",   pt_list_grow_default,
                                               pt_list_notify_default, pt_list_clear_default,
                                               pt_list_error_default,  pt_list_create_default};
static const PtListClass pt_host_rows_list_class = {
    "\x12TnoxRowsParamsList", pt_list_grow_default,  pt_list_notify_default,
    pt_list_clear_default,    pt_list_error_default, pt_list_create_default};

/* ---- lists: operations (any side, any list with a valid magic) --------------------------- */

static inline PtParamsList* pt_list_new(const PtListClass* cls) {
    return cls->Create(cls);
}

/* Destroys a list the caller owns: magic := 0, Clear, release. */
static inline void pt_list_free(PtParamsList* self) {
    if (!self) return;
    self->Magic = 0;
    self->Class->Clear(self);
    pt_str_release(self->ListId);
    self->ListId = NULL;
    free(self);
}

static inline int pt_list_valid(const PtParamsList* self) {
    return self && self->Magic == PT_LIST_MAGIC;
}

static inline PtParamsListItem* pt_list_at(const PtParamsList* self, int32_t i) {
    return (i < 0 || i >= self->Count) ? NULL : self->Items[i];
}

/* Platform list append: Grow when full, then Notify (item, added). 0 when growing failed. */
static inline int pt_list_append(PtParamsList* self, PtParamsListItem* item) {
    if (self->Count >= self->Capacity &&
        (!self->Class->Grow(self) || self->Count >= self->Capacity))
        return 0;
    self->Items[self->Count++] = item;
    self->Class->Notify(self, item, PT_NOTIFY_ADDED);
    return 1;
}

/*
 * Index of the first item whose lower-case name equals `name` with A-Z folded, searching from
 * `from` to `to` (to < 0 or past the end: to the end; to = -2 also stops at the end of the row
 * that starts at `from`). -1 when there is none. The caller checks the magic.
 */
static inline int32_t pt_list_index_of(const PtParamsList* self, const char* name, uint32_t len,
                                       int32_t from, int32_t to) {
    int32_t i, last;
    if (self->Count == 0) return -1;
    if (from < 0) from = 0;
    last = (to < 0 || to >= self->Count) ? self->Count - 1 : to;
    for (i = from; i <= last; i++) {
        const PtParamsListItem* it = self->Items[i];
        if (!it) continue;
        if (pt_str_bytes(it->LowerName) == len) {
            /* the key is folded while comparing: no copy of it, whatever its length */
            const char* lower = it->LowerName;
            uint32_t k = 0;
            for (; k < len; k++) {
                char c = name[k];
                if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
                if (lower[k] != c) break;
            }
            if (k == len) return i;
        }
        if (to == -2 && pt_item_is_new_row(it)) return -1;
    }
    return -1;
}

/* Whether `name` is blank after trimming characters <= 32 at both ends. */
static inline int pt_name_blank(const char* name, uint32_t len) {
    uint32_t i;
    for (i = 0; i < len; i++)
        if ((unsigned char)name[i] > 32) return 0;
    return 1;
}

/* A copy of `v` in the form stored in lists (byte strings become wide strings). */
static inline int pt_value_for_list(PtValue* dst, const PtValue* v) {
    if (v->vt == PT_VAR_STRING) return pt_value_set_text(dst, v->u.str, pt_str_bytes(v->u.str));
    pt_value_copy(dst, v);
    return 1;
}

/* Add: appends a new item unless the name is blank (null then, also when out of memory). */
static inline PtParamsListItem* pt_list_add(PtParamsList* self, const char* name, uint32_t len,
                                            const PtValue* value) {
    PtParamsListItem* it;
    if (pt_name_blank(name, len)) return NULL;
    it = pt_item_new(name, len, NULL);
    if (!it) return NULL;
    if (value && !pt_value_for_list(&it->Value, value)) {
        pt_item_free(it);
        return NULL;
    }
    if (!pt_list_append(self, it)) {
        pt_item_free(it);
        return NULL;
    }
    return it;
}

static inline PtParamsListItem* pt_list_add_new_row(PtParamsList* self) {
    PtValue null_value;
    memset(&null_value, 0, sizeof null_value);
    null_value.vt = PT_VAR_NULL;
    return pt_list_add(self, PT_NEW_ROW, PT_NEW_ROW_LEN, &null_value);
}

static inline PtParamsListItem* pt_list_add_item_copy(PtParamsList* self,
                                                      const PtParamsListItem* src) {
    PtParamsListItem* it;
    if (!src) return NULL;
    if (pt_name_blank(src->Name, pt_str_bytes(src->Name))) return NULL;
    it = pt_item_copy(src);
    if (!it) return NULL;
    if (it->Value.vt == PT_VAR_STRING) {
        PtValue v = it->Value;
        memset(&it->Value, 0, sizeof it->Value);
        if (!pt_value_for_list(&it->Value, &v)) {
            pt_value_clear(&v);
            pt_item_free(it);
            return NULL;
        }
        pt_value_clear(&v);
    }
    if (!pt_list_append(self, it)) {
        pt_item_free(it);
        return NULL;
    }
    return it;
}

/* Appends copies of every item of `src`; 0 when src is null or empty. The caller checks the
 * magic of both lists. */
static inline int pt_list_add_list(PtParamsList* self, const PtParamsList* src) {
    int32_t i, n;
    if (!src || src->Count == 0) return 0;
    n = src->Count; /* src may be self: copy only what was there */
    for (i = 0; i < n; i++) pt_list_add_item_copy(self, src->Items[i]);
    return 1;
}

/* AddList, then a row marker unless the source already ended with one. */
static inline int pt_list_add_row(PtParamsList* self, const PtParamsList* src) {
    int32_t n = src ? src->Count : 0;
    int ended = n > 0 && src->Items[n - 1] && pt_item_is_new_row(src->Items[n - 1]);
    if (!pt_list_add_list(self, src)) return 0;
    if (!ended) pt_list_add_new_row(self);
    return 1;
}

/* Deletes item i (i < Count; later items move down). Returns 0 for i < 0 (after Error). */
static inline int pt_list_delete(PtParamsList* self, int32_t i) {
    PtParamsListItem* it;
    if (i < 0) {
        self->Class->Error(self, "List index out of bounds (%d)", i);
        return 0;
    }
    if (i >= self->Count) return 1;
    it = self->Items[i];
    pt_list_put(self, i, NULL);
    pt_item_free(it);
    memmove(self->Items + i, self->Items + i + 1,
            (size_t)(self->Count - i - 1) * sizeof *self->Items);
    self->Count--;
    return 1;
}

/* SetValue: the first item named `name` gets a copy of `value` (text as a wide string); a
 * missing name is added when addIfMissing. Null when there is no such item. */
static inline PtParamsListItem* pt_list_set_value(PtParamsList* self, const char* name,
                                                  uint32_t len, const PtValue* value,
                                                  int addIfMissing) {
    int32_t i = pt_list_index_of(self, name, len, 0, -1);
    PtParamsListItem* it = i >= 0 ? self->Items[i] : NULL;
    if (!it && addIfMissing) {
        PtValue null_value;
        memset(&null_value, 0, sizeof null_value);
        null_value.vt = PT_VAR_NULL;
        it = pt_list_add(self, name, len, &null_value);
    }
    if (!it) return NULL;
    if (!pt_value_for_list(&it->Value, value)) return NULL;
    return it;
}

/* Convenience for C hosts: add a named UTF-8 text / integer / boolean / Null value. */
static inline PtParamsListItem* pt_list_add_text(PtParamsList* self, const char* name,
                                                 const char* text) {
    PtValue v;
    PtParamsListItem* it;
    memset(&v, 0, sizeof v);
    if (!pt_value_set_text(&v, text, (uint32_t)strlen(text))) return NULL;
    it = pt_list_add(self, name, (uint32_t)strlen(name), &v);
    pt_value_clear(&v);
    return it;
}
static inline PtParamsListItem* pt_list_add_int64(PtParamsList* self, const char* name, int64_t x) {
    PtValue v;
    memset(&v, 0, sizeof v);
    pt_value_set_int64(&v, x);
    return pt_list_add(self, name, (uint32_t)strlen(name), &v);
}
static inline PtParamsListItem* pt_list_add_bool(PtParamsList* self, const char* name, int x) {
    PtValue v;
    memset(&v, 0, sizeof v);
    pt_value_set_bool(&v, x);
    return pt_list_add(self, name, (uint32_t)strlen(name), &v);
}
static inline PtParamsListItem* pt_list_add_null(PtParamsList* self, const char* name) {
    PtValue v;
    memset(&v, 0, sizeof v);
    v.vt = PT_VAR_NULL;
    return pt_list_add(self, name, (uint32_t)strlen(name), &v);
}

/* The value of the first item named `name` (whole list), or null. */
static inline const PtValue* pt_list_find_value(const PtParamsList* self, const char* name) {
    int32_t i = pt_list_index_of(self, name, (uint32_t)strlen(name), 0, -1);
    return i >= 0 ? &self->Items[i]->Value : NULL;
}

#ifdef __cplusplus
}
#endif

#endif /* PIPETASK_PT_HELPERS_H */
