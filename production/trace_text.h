// What a record says of where and for what a part was run, beside the part itself: the
// product, the lot and the operator a user (or gangor, from its job) names, and the station,
// this machine's host name. The texts go into JSON records and onto operators' screens, so
// only short, printable UTF-8 is taken.
#ifndef PRODUCTION_TRACE_TEXT_H
#define PRODUCTION_TRACE_TEXT_H

#include <cstddef>

// The most characters (not bytes) a product, lot or operator may have.
#define TRACE_TEXT_MAX_CHARACTERS 64
// Room for the longest such text, its terminating NUL included.
#define TRACE_TEXT_ROOM (4 * TRACE_TEXT_MAX_CHARACTERS + 1)
// Room for a host name (HOST_NAME_MAX, 64 on Linux) and its NUL.
#define STATION_ROOM 65

// Whether `text` may be a product, lot or operator: 1 to TRACE_TEXT_MAX_CHARACTERS
// characters of valid UTF-8, none of them a control character (C0, DEL, C1), a line or
// paragraph separator, a byte-order mark or a bidirectional embedding, override or isolate,
// which would change what a screen or a terminal shows around it. Else false, with why in
// `why` ("holds the control character U+0009 at character 4").
bool trace_text_acceptable(const char *text, char *why, size_t why_size);

// What a run is handed for its record, each nullptr when not given.
struct trace_texts {
  const char *product;
  const char *lot;
  const char *operator_name;
};

// The first text given that a record does not take, named as its option is ("lot"), with why;
// nullptr when every one given is taken.
const char *refused_trace_text(const struct trace_texts *texts, char *why, size_t why_size);

// Whether every text given is taken; the refusal of the first that is not on standard error
// ("--lot=TEXT refused: the text holds ..."), not echoed: it may be what a terminal would act on.
bool trace_texts_accepted(const struct trace_texts *texts);

// This machine's host name, for the record's station; false, `name` empty, when it has none.
bool station_name(char *name, size_t size);

#endif
