/*
 * Handles the calling thread's pending Qt events, user input included.
 */
#include "QtEventPump.h"

#include <QCoreApplication>

void QtEventPump::ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
