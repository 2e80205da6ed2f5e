#pragma once
// The upload side of kferrox-import's transfer: the files of one record (a group) go to the
// document store one after another through a worker's own client, whose connection stays open
// from one upload to the next; the results come back through a queue to the thread that keeps
// the journal and writes the records.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "importer/InfoAnexo.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace kferrox::tools {

// The files of one record (an employee's document type in BI_EMPDO, an employee's row of a
// program table): they share its attachment, so they go one after another, never in parallel.
struct Grupo {
    std::vector<qsizetype> Filas;
    std::vector<std::unique_ptr<TInfoAnexo>> Anexos;
    std::vector<QString> Sha256;
    std::vector<bool> Reanudado; // a crashed run may have stored it: ask the store first
    std::vector<bool> Importado; // an earlier run recorded it: once checked, a duplicate
    // Set before the group goes to an upload, and read there; the fields below are the
    // transfer thread's.
    QString Guid;
    bool GuidNuevo = false;  // the first upload starts the attachment
    QString GuidRegistro;    // what the record holds now ("" none)
    bool ExisteFila = false; // BI_EMPDO: the row exists, perhaps without a GUID
    bool Registrado = false; // the record holds Guid
};

struct Resultado {
    Grupo *G = nullptr;
    size_t Indice = 0;
    bool Ok = false;
    bool YaEstaba = false; // the store held this content under the GUID before this upload
    QString Guid;
    QString Motivo;
    bool Nada = false; // not stored, for certain: the store refused it
};

template <typename T> class Cola {
public:
    void Poner(T valor)
    {
        {
            std::lock_guard lock(FMutex);
            FCola.push_back(std::move(valor));
        }
        FHay.notify_one();
    }
    // Blocks until there is one; false once closed and empty.
    bool Tomar(T &valor)
    {
        std::unique_lock lock(FMutex);
        FHay.wait(lock, [&] { return !FCola.empty() || FCerrada; });
        if (FCola.empty())
            return false;
        valor = std::move(FCola.front());
        FCola.pop_front();
        return true;
    }
    // Waits up to `espera` for at least one (none came: empty), then up to `plazo` more for
    // `minimo`, and takes them all: the journal and the records are written once for what
    // arrived together.
    std::vector<T> TomarVarios(size_t minimo, std::chrono::milliseconds plazo,
                               std::chrono::milliseconds espera)
    {
        std::unique_lock lock(FMutex);
        if (!FHay.wait_for(lock, espera, [&] { return !FCola.empty() || FCerrada; }))
            return {};
        FHay.wait_for(lock, plazo, [&] { return FCola.size() >= minimo || FCerrada; });
        std::vector<T> todos(std::make_move_iterator(FCola.begin()), std::make_move_iterator(FCola.end()));
        FCola.clear();
        return todos;
    }
    void Cerrar()
    {
        {
            std::lock_guard lock(FMutex);
            FCerrada = true;
        }
        FHay.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FHay;
    std::deque<T> FCola;
    bool FCerrada = false;
};

class StoreTickets;

// Uploads the group's files in order, each through the worker's own client, with the current
// ticket of the file's company (none without `tickets`).
class Cargador {
public:
    Cargador(const QString &url, Cola<Resultado> &resultados, const StoreTickets *tickets = nullptr);
    void Cargar(Grupo &g);

private:
    Resultado CargarUno(Grupo &g, size_t i, const QString &guid, bool guidNuevo);
    bool Guardado(const TInfoAnexo &E, const QString &guid, const QString &sha);

    QString FUrl;
    TMTOMDBStoreNativeObject FCliente;
    Cola<Resultado> &FResultados;
    const StoreTickets *FTickets;
};

} // namespace kferrox::tools
