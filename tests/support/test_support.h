#ifndef TOLUMAR_TEST_SUPPORT_H
#define TOLUMAR_TEST_SUPPORT_H

// Kept for the header-only drivers still to move (x11_support.h).
#include <QApplication>
#include <QTest>

#include "offscreen.h"

#endif
