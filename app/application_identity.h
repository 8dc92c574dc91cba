#pragma once
// How the program names itself to the platform. The application title
// ("Transferência de Fotos via FTP") heads the message boxes and the about box
// by their own captions, and names the program for the desktop through its
// desktop entry ("pelicarta.desktop"). It is deliberately not Qt's application
// display name: Qt would add that name to every window's caption, and each
// window's caption is its own text alone ("Pelicarta", "Configurações", ...).
namespace pelicarta {

// Call once, after the QApplication exists and before any window is made.
void setUpApplicationIdentity();

}  // namespace pelicarta
