#include "TaskBarSupport.h"
// TODO: stub
void AddTaskBarIcon(frmMain*, const QString&) {}
void UpdateTaskBarIcon(const QString&) {}
void RemoveTaskBarIcon() {}
