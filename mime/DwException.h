// The two exceptions of the MIME library. Only an index outside a list throws, and callers
// check counts before they index, so neither leaves the library in normal use.
#pragma once

class DwException {
 public:
  DwException() {}
  virtual ~DwException() {}
  virtual const char* what() const { return "Unspecified error"; }
};

class DwBoundsException : public DwException {
 public:
  DwBoundsException() {}
  ~DwBoundsException() override {}
  const char* what() const override { return "Bounds error"; }
};
