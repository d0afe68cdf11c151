// The About command's window (the console's shared about window): the snap-in's product line with its own version
// under it, then the line of the vault server of the managed computer with that server's version under it, so
// that each version reads as its own line's.
#pragma once

class QWidget;

// Shows the window modal to parent (null: the application's main window); computer null or empty: this computer.
// The server's version says it is unknown when no vault server answers there.
void KsShowAbout(QWidget* parent, const char16_t* computer);
