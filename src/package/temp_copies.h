// The files the decoder writes into the run's own folder in TEMP, held open
// from the moment each is created until it has been installed: created new,
// opened without sharing, so that no other program can change, swap or
// delete a copy between the decoding and the installation, read back and
// finally deleted through the program's own handle. For each name it keeps
// the size and digest of the bytes as they were written, which every
// installed copy is checked against while it is copied.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/crypto.h"
#include "platform/files.h"

class TempCopies {
 public:
  struct Copy {
    HeldFile* file = nullptr;  // open until the copy is released
    uint64_t size = 0;
    std::vector<uint8_t> digest;  // of kind DigestKindOfCopies()
    bool complete = false;        // written whole
  };

  explicit TempCopies(AnsiString folder) : folder_(std::move(folder)) {}
  // Releases every copy still held.
  ~TempCopies();
  TempCopies(const TempCopies&) = delete;
  TempCopies& operator=(const TempCopies&) = delete;

  // Writing one entry. Begin creates folder + "\" + name new, or, for a name
  // written before (a name listed twice), empties the copy it holds; false
  // when it cannot. Add is false when the piece was not written whole; End
  // records the copy.
  bool Begin(const AnsiString& name);
  bool Add(std::string_view piece);
  bool End();

  // The whole copy of name; nullptr when there is none.
  const Copy* Find(const AnsiString& name) const;
  DigestKind DigestKindOfCopies() const { return kind_; }
  const AnsiString& Folder() const { return folder_; }
  AnsiString PathOf(const AnsiString& name) const { return folder_ + "\\" + name; }

  // The temporary copy is deleted through its handle. Nothing for a name
  // without a copy.
  void Release(const AnsiString& name);
  // Every copy this object created, whole or not, is deleted. A file it
  // could not create (another program's) stays as it was.
  void ReleaseAll();

 private:
  AnsiString folder_;
  DigestKind kind_ = StrongestDigest();
  std::map<AnsiString, Copy> copies_;
  Copy* writing_ = nullptr;
  AnsiString writingName_;
  std::optional<TDigest> digest_;
};
