/*
 * Turns Qt's wrong-thread warnings into test failures through a message handler. The handler
 * classifies each text, offers a misuse text to the living expectations, and then passes the
 * message on to the handler it replaced. Expectations link themselves into a list when built and
 * out of it when destroyed; one mutex guards that list, because Qt may warn on any thread.
 */
#include "QtThreadWarnings.h"

#include <gtest/gtest.h>

#include <mutex>

namespace gantrel_test {

namespace {

// Parts of the texts Qt 6 warns with when an object is used on the wrong thread.
constexpr const char* kQtThreadMisuseParts[] = {
    "from another thread",                                // timers, socket notifiers
    "in a different thread",                              // children, parents
    "owned by a different thread",                        // events sent
    "from a different thread",                            // basic timers stopped
    "Timers can only be used with threads started with QThread",
    "is not the object's thread",                         // moveToThread
    "outside the GUI thread",                             // pixmaps, fonts
    "Widgets must be created in the GUI thread",
};

std::mutex gQtExpectationsLock;  // guards the list of expectations
ExpectQtWarning* gQtExpectations = nullptr;
QtMessageHandler gQtPreviousHandler = nullptr;

void FailTestOnQtThreadMisuse(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (IsThreadMisuseWarning(type, text)) {
    const std::string message = text.toStdString();
    // Take releases the list's lock before it returns, so the failure is reported without holding
    // it.
    if (!ExpectQtWarning::Take(message)) ADD_FAILURE() << "Qt object used on the wrong thread: " << message;
  }
  if (gQtPreviousHandler) gQtPreviousHandler(type, context, text);
}

}  // namespace

bool IsThreadMisuseWarning(QtMsgType type, const QString& text) {
  if (type == QtDebugMsg || type == QtInfoMsg) return false;
  for (const char* part : kQtThreadMisuseParts)
    if (text.contains(QLatin1String(part))) return true;
  return false;
}

// Call once: a second call would store this handler as its own predecessor, and each message would
// then recurse.
void InstallQtThreadWarnings() { gQtPreviousHandler = qInstallMessageHandler(&FailTestOnQtThreadMisuse); }

ExpectQtWarning::ExpectQtWarning(std::string part) : part_(std::move(part)) {
  std::lock_guard<std::mutex> hold(gQtExpectationsLock);
  next_ = gQtExpectations;
  gQtExpectations = this;
}

ExpectQtWarning::~ExpectQtWarning() {
  std::lock_guard<std::mutex> hold(gQtExpectationsLock);
  // Walks the links rather than the objects, so the head and a middle entry come out alike and
  // lifetimes need not nest.
  for (ExpectQtWarning** at = &gQtExpectations; *at; at = &(*at)->next_)
    if (*at == this) {
      *at = next_;
      break;
    }
}

bool ExpectQtWarning::Take(const std::string& text) {
  std::lock_guard<std::mutex> hold(gQtExpectationsLock);
  for (ExpectQtWarning* e = gQtExpectations; e; e = e->next_)
    if (text.find(e->part_) != std::string::npos) {
      // The newest match takes the warning alone: of two expectations with the same part, the
      // older one's count stays.
      ++e->seen_;
      return true;
    }
  return false;
}

}  // namespace gantrel_test
