#include "FirstListSnapshot.h"

#include "frame/CWndMain.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <cstdio>
#include <cstdlib>

namespace gantrel::qt {

std::string FirstListSnapshot::PathFromEnvironment() {
  const char* path = std::getenv("ZAL_FIRST_LIST_PNG");
  return path ? std::string(path) : std::string();
}

FirstListSnapshot::FirstListSnapshot(std::string path, std::function<CWndMain*()> frame,
                                     std::function<void(const std::string&)> print)
    : path_(std::move(path)), frame_(std::move(frame)), print_(std::move(print)) {
  if (!print_)
    print_ = [](const std::string& line) {
      std::fputs(line.c_str(), stdout);
      std::fflush(stdout);
    };
  timer_.setInterval(kPollMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
}

void FirstListSnapshot::Start() {
  startNs_ = platform::MonotonicNanoseconds();
  timer_.start();
}

void FirstListSnapshot::Step() {
  if (done_) return;
  ++polls_;
  CWndMain* frame = frame_ ? frame_() : nullptr;
  // The frame stays hidden until the first collected search result shows it.
  if (frame && frame->isVisible() && frame->Views().SearchWorkerIdle()) {
    written_ = Write(*frame);
    Finish(frame);
    return;
  }
  if ((platform::MonotonicNanoseconds() - startNs_) / 1000000 >= kLimitMs) Finish(frame);
}

bool FirstListSnapshot::Write(CWndMain& frame) {
  const QImage picture = frame.grab().toImage();
  // The picture replaces an earlier one only once it is whole.
  QSaveFile file(QString::fromStdString(path_));
  if (picture.isNull() || !file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
    std::fprintf(stderr, "zal: the first list's picture cannot be written to %s\n", path_.c_str());
    return false;
  }
  print_("first list: " + std::to_string(frame.Views().RowCount()) + " rows\n");
  return true;
}

void FirstListSnapshot::Finish(CWndMain* frame) {
  done_ = true;
  timer_.stop();
  if (!written_) std::fprintf(stderr, "zal: no asset list within %llu s\n", static_cast<unsigned long long>(kLimitMs / 1000));
  // Closing runs the frame's whole close sequence, as the Exit command does; the event loop
  // ends once the frame is gone.
  if (frame)
    frame->OnClose();
  else
    QCoreApplication::exit(1);
}

}  // namespace gantrel::qt
