// The enumerations of the MIME library. Their numbers are stable: the email object hands
// them to its callers.
#pragma once

// Media types.
enum {
  eTypeNull = 0,
  eTypeUnknown = 1,
  eTypeText = 2,
  eTypeMultipart = 3,
  eTypeMessage = 4,
  eTypeApplication = 5,
  eTypeImage = 6,
  eTypeAudio = 7,
  eTypeVideo = 8,
  eTypeModel = 9
};

// Media subtypes.
enum {
  eSubtypeNull = 0,
  eSubtypeUnknown = 1,
  eSubtypePlain = 2,
  eSubtypeRichtext = 3,
  eSubtypeEnriched = 4,
  eSubtypeHtml = 5,
  eSubtypeMixed = 6,
  eSubtypeAlternative = 7,
  eSubtypeDigest = 8,
  eSubtypeParallel = 9,
  eSubtypeRfc822 = 10,
  eSubtypePartial = 11,
  eSubtypeExternalBody = 12,
  eSubtypePostscript = 13,
  eSubtypeOctetStream = 14,
  eSubtypeJpeg = 15,
  eSubtypeGif = 16,
  eSubtypeBasic = 17,
  eSubtypeMpeg = 18,
  eSubtypeSigned = 19,
  eSubtypeEncrypted = 20,
  eSubtypeRfc822Headers = 21,
  eSubtypeReport = 22,
  eSubtypeDeliveryStatus = 23,
  eSubtypeRelated = 24,
  eSubtypeAppledouble = 25,
  eSubtypeApplefile = 26
};

// Content transfer encodings.
enum {
  eCteNull = 0,
  eCteUnknown = 1,
  eCte7bit = 2,
  eCte8bit = 3,
  eCteBinary = 4,
  eCteQuotedPrintable = 5,
  eCteBase64 = 6
};

// Content dispositions.
enum {
  eDispTypeNull = 0,
  eDispTypeUnknown = 1,
  eDispTypeInline = 2,
  eDispTypeAttachment = 3
};
