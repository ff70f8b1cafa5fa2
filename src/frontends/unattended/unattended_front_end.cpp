#include "frontends/unattended/unattended_front_end.h"

#include <algorithm>
#include <string>

#include "frontends/unattended/exit_codes.h"
#include "platform/system.h"

namespace {

// How often the file the running product holds is tried again.
constexpr uint32_t kRetryMs = 1000;

}  // namespace

// The status line changes as the update goes on; an empty one shows nothing.
void UnattendedFrontEnd::ShowStatus(const AnsiString& text, Repaint) {
  if (text == status_) return;
  status_ = text;
  if (!text.empty()) log_.Write("status", text);
}

void UnattendedFrontEnd::BeginProgress() {
  progressTenths_ = -1;
  ShowProgress(0);
}

// Every tenth of the download, as the bar would pass it; above 100 the bar is full.
void UnattendedFrontEnd::ShowProgress(int32_t percent) {
  const int32_t shown = std::clamp(percent, 0, 100);
  if (shown / 10 <= progressTenths_) return;
  progressTenths_ = shown / 10;
  log_.Write("download", std::to_string(progressTenths_ * 10) + "%");
}

void UnattendedFrontEnd::Tell(Notice notice, const AnsiString& text, const AnsiString&) {
  lastNotice_ = notice;
  if (notice == Notice::kResumeImpossible) resumeGivenUp_ = true;
  log_.Write(OutcomeOf(notice).event, text);
}

void UnattendedFrontEnd::ShowError(const AnsiString& text) {
  errorShown_ = true;
  log_.Write("error", text);
}

// The first ask is logged and starts the wait; every later one pauses before
// the update tries again, until the wait is over.
bool UnattendedFrontEnd::AskToCloseProduct(const AnsiString& text, const AnsiString&) {
  const uint64_t now = System().tickCountMs();
  if (!waitEndsMs_) {
    waitEndsMs_ = now + uint64_t{waitSeconds_} * 1000;
    log_.Write("close-product", text);
  }
  if (now >= *waitEndsMs_) {
    productStillRunning_ = true;
    log_.Write("product-running", std::to_string(waitSeconds_) + " s");
    return false;
  }
  Sleep(static_cast<uint32_t>(std::min<uint64_t>(kRetryMs, *waitEndsMs_ - now)));
  return true;
}
