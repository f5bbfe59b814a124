/* QUENTA: writing strings to standard output and editing the process
 * environment. Four functions with C linkage; each takes one pointer and
 * returns a 16-bit status: 0 for success, otherwise a host error number
 * (the numbering of the system messages), or 384 for an assignment that is
 * too long. Strings belong to the caller. Meant for one thread at a time. */
#ifndef QUENTA_H
#define QUENTA_H

#include <stdint.h>

#if defined(QUENTA_BUILDING)
#define QUENTA_EXPORT __attribute__((visibility("default")))
#else
#define QUENTA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status values. */
#define QUENTA_OK 0
#define QUENTA_INVALID_PARAMETER 87
#define QUENTA_NOT_FOUND 203       /* no variable of that name */
#define QUENTA_TOO_LONG 384        /* assignment of more than 127 characters */
#define QUENTA_MAX_ASSIGNMENT 127

/* 1: writes the bytes of text (without its NUL) to standard output in one
 * write; returns the write's status. */
QUENTA_EXPORT uint16_t QNTPRTSTR(const char* text);

/* 2: QNTPRTSTR(text), then CR LF in a second write, which is written even
 * when the first one failed; returns the status of the CR LF write. */
QUENTA_EXPORT uint16_t QNTPRTLN(const char* text);

/* 3: removes the variable name (taken exactly as given, no case mapping)
 * from the environment; QUENTA_NOT_FOUND when there is none. The other
 * variables keep their order. */
QUENTA_EXPORT uint16_t QNTENVCLR(const char* name);

/* 4: "NAME=value": the name (up to the first '=') is upper-cased (a-z and
 * the UTF-8 letters U+00E0..U+00FE such as ä ö ü; other bytes stay),
 * an existing variable of that name is removed, and the variable is added
 * as the last one of the environment. An empty value only removes: the
 * result is then that of QNTENVCLR. More than 127 characters: 384 and
 * nothing changes. No '=' at all: QUENTA_INVALID_PARAMETER, nothing changes. */
QUENTA_EXPORT uint16_t QNTENVSET(const char* assignment);

#ifdef __cplusplus
}
#endif

#endif /* QUENTA_H */
