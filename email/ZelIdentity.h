// The identity text by which the add-in recognises a message again: the part of its
// Message-ID before "@" (without a leading "<"), or else its arrival stamp's file time, or
// else its Date. The summary of a selected message and the identity table of a store folder
// both compute it with these rules, from the same fields as the parser finds them, so that
// one message gives one identity on either side.
#pragma once

#include "DwMime.h"

// The identity that a Message-ID field body gives: the body without line ends and without
// blanks at either end; when it holds "@", the text before the first "@" (from its second
// character when it holds "<"), else the whole body. May be empty.
void ZelIdentityOfMessageId(const DwString& body, DwString* pIdentity);

// The identity that an X-OriginalArrivalTime field body gives: what follows its first
// "FILETIME=", without line ends and trailing blanks. FALSE when the body has no file time.
BOOL ZelIdentityOfArrivalTime(const DwString& body, DwString* pIdentity);

// The identity that a Date field body gives: the body without line ends and blanks at either end.
void ZelIdentityOfDate(const DwString& body, DwString* pIdentity);

// The identity of a message's header block (the text may go on into the body): the header
// is parsed as the MIME library parses a message, the first field of each name counts.
void ZelIdentityOfHeader(LPCSTR pText, DWORD cbText, DwString* pIdentity);
