#pragma once

#include "../editors/ModalScript.h"

#include <functional>

// Hands the dialog of type D (named after its class) to the test once, when it
// runs modally; what the test leaves open is closed, so no run can hang.
template <class D>
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(D&)> drive)
    {
        m_script.then(QString::fromLatin1(D::staticMetaObject.className()), [this, drive](QDialog& d) {
            ++shown;
            drive(static_cast<D&>(d));
            leftOpen = d.isVisible();
        });
    }

    int shown = 0;
    bool leftOpen = false;

private:
    ModalScript m_script;
};
