/*
 * Keeps a process-wide table from message id to the window that shows it, and an entry lives
 * exactly as long as its window. Windows come from the registered factory, so it must be set
 * before the first Show.
 */
#include "CriticalMessageThread.h"

namespace gantrel {

std::map<int, std::unique_ptr<CriticalMessageWindow>>& CriticalMessageThread::Table() {
  static std::map<int, std::unique_ptr<CriticalMessageWindow>> table;
  return table;
}

CriticalMessageFactory& CriticalMessageThread::Factory() {
  static CriticalMessageFactory factory;
  return factory;
}

void CriticalMessageThread::SetFactory(CriticalMessageFactory factory) { Factory() = std::move(factory); }

void CriticalMessageThread::Show(int id, const std::string& text) {
  auto& table = Table();
  if (table.count(id) || !Factory()) return;
  std::unique_ptr<CriticalMessageWindow> window = Factory()(text);
  // A null window is not stored, so IsShown stays false and a later Show tries again.
  if (window) table[id] = std::move(window);
}

void CriticalMessageThread::Hide(int id) {
  auto& table = Table();
  auto it = table.find(id);
  if (it == table.end()) return;
  // Taken out of the table before the window goes, so a close that re-enters sees it gone.
  std::unique_ptr<CriticalMessageWindow> window = std::move(it->second);
  table.erase(it);
}

bool CriticalMessageThread::IsShown(int id) { return Table().count(id) != 0; }

void CriticalMessageThread::HideAll() {
  // The windows close when this local goes out of scope, after the shared table has been emptied.
  auto table = std::move(Table());
  Table().clear();
}

}  // namespace gantrel
