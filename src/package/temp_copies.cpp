#include "package/temp_copies.h"

#include <algorithm>

TempCopies::~TempCopies() { ReleaseAll(); }

bool TempCopies::Begin(const AnsiString& name) {
  writing_ = nullptr;
  auto found = copies_.find(name);
  if (found != copies_.end()) {
    // The copy stays in the program's hands while it is written again.
    if (!Files().truncateFile(found->second.file)) return false;
  } else {
    // New, as nothing else in the run's own folder can have this name.
    HeldFile* file = Files().createNew(PathOf(name));
    if (!file) return false;
    found = copies_.emplace(name, Copy{file, 0, {}, false}).first;
  }
  writing_ = &found->second;
  writingName_ = name;
  writing_->size = 0;
  writing_->digest.clear();
  writing_->complete = false;
  digest_.emplace(kind_);
  return true;
}

bool TempCopies::Add(std::string_view piece) {
  if (!Files().appendToFile(writing_->file, piece.data(), piece.size())) return false;
  digest_->Add(piece.data(), piece.size());
  writing_->size += piece.size();
  return true;
}

bool TempCopies::End() {
  Copy* copy = writing_;
  writing_ = nullptr;
  // A copy that cannot be checked later is as good as none.
  const bool digested = digest_->Finish(&copy->digest);
  digest_.reset();
  if (!digested) return false;
  copy->complete = true;
  return true;
}

const TempCopies::Copy* TempCopies::Find(const AnsiString& name) const {
  auto found = copies_.find(name);
  return found != copies_.end() && found->second.complete ? &found->second : nullptr;
}

void TempCopies::Release(const AnsiString& name) {
  auto found = copies_.find(name);
  if (found == copies_.end()) return;
  if (writing_ == &found->second) writing_ = nullptr;
  // Through the copy's own handle: the name in TEMP is never looked up again.
  Files().deleteHeldFile(found->second.file);
  copies_.erase(found);
}

void TempCopies::ReleaseAll() {
  while (!copies_.empty()) Release(copies_.begin()->first);
}
