#pragma once
// The process window's "Exportar Datos" commands: the save dialog "ZelnoR - Exportar "
// through the UI seam, the hourglass while the file is written, then the export itself.

#include <QString>

namespace kferrox {

class TDataSet;
class UiServices;

class TComandoExportar {
public:
    // Nothing happens when the user cancels; without a dataset, or with one closed or empty,
    // the user is told there is nothing to export and no file is asked for. An export error
    // propagates to the caller's error display once the file and the dataset are restored.
    static void Texto(UiServices &pUi, TDataSet *pDataset, bool pBoAuditor);
    static void XML(UiServices &pUi, TDataSet *pDataset);
    static constexpr char16_t kTitulo[] = u"ZelnoR - Exportar ";
};

} // namespace kferrox
