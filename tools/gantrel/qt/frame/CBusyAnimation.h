#pragma once
// The program's own busy animation: a ring of twelve spokes whose bright spoke turns round,
// drawn by the program itself and played on a timer until stopped. The search dialog shows it
// while a search runs, the uploads panel while an upload runs.
#include <QLabel>

class QTimer;

namespace gantrel::qt {

class CBusyAnimation : public QLabel {
 public:
  explicit CBusyAnimation(int size, QWidget* parent = nullptr);

  // Plays from the first frame, repeating until stopped.
  void Start();
  // Stops and clears the picture.
  void Stop();
  // Holds the current frame; Continue plays on when it was running.
  void Suspend();
  void Continue();
  bool IsRunning() const { return running_; }
  int Frame() const { return frame_; }

 private:
  void DrawFrame();

  int size_;
  QTimer* timer_;
  int frame_ = 0;
  bool running_ = false;
};

}  // namespace gantrel::qt
