#pragma once
// The suite's shared library data module: process log, flags and error report, and the
// date, number and text helpers every process window of the suite shares. One instance per
// loaded module, created with the importer's data module and released after it.

#include "host/SessionContext.h"
#include "ui/UiServices.h"

#include <QObject>

namespace kferrox {

class TDtmGnLibre : public QObject {
    Q_OBJECT
public:
    TDtmGnLibre(QObject *owner, TSessionContext &session, UiServices &ui);

    TSessionContext &Session() const { return FSession; }

private:
    TSessionContext &FSession;
    UiServices &FUi;
};

} // namespace kferrox
