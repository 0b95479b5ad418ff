#pragma once

#include <functional>

class QWidget;

// Opens the page `make` builds on the page stack nearest to `context`, for a
// click or a tap that does not wait for it: the page is built only while the
// context still exists, without a stack it is deleted at once, and a failure
// while building or pushing shows its alert (guarded::start). Nothing escapes.
// A caller that waits for the page's result awaits resource_list::pushPage.
void openPage(QWidget *context, std::function<QWidget *()> make);
