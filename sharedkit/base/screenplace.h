#pragma once

class QWidget;

namespace kit {

// Puts a window, frame included, in the middle of the screen's free area.
void centreOnScreen(QWidget *window);

} // namespace kit
