#ifndef TOLUMAR_QT_TRANSLATION_H
#define TOLUMAR_QT_TRANSLATION_H

class QCoreApplication;

// Installs Qt's own Simplified Chinese texts (file dialog, spin-box menu...),
// compiled into the program, whatever the user's locale. Call it before any
// window is built.
void install_qt_translation(QCoreApplication &app);

#endif
