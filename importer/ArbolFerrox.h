#pragma once
// The importer's tree without its view: modules, programs, persons, document types, bulk
// loads and linked files, each node with its kind (its image index), its text and the record
// it owns. A Qt item model, so the window shows it in a tree view and tests read it without
// one.

#include "importer/RegistrosFerrox.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <vector>

namespace kferrox {

class TNodoFerrox {
public:
    int Tipo() const { return FTipo; }
    const QString &Texto() const { return FTexto; }
    // Why a linked file was rejected; empty otherwise.
    const QString &Motivo() const { return FMotivo; }
    // The SHA-256 of an accepted file's content, in hexadecimal, once it was read.
    const QString &Huella() const { return FHuella; }
    TRecFerrox *Registro() const { return FRegistro.get(); }
    template <typename R> R *RegistroComo() const { return dynamic_cast<R *>(FRegistro.get()); }

    TNodoFerrox *Padre() const { return FPadre; }
    int Hijos() const { return int(FHijos.size()); }
    // Shown with an expander even without children (a module node).
    bool ConHijos() const { return FConHijos || !FHijos.empty(); }
    TNodoFerrox *Hijo(int fila) const { return FHijos.at(size_t(fila)).get(); }
    int Fila() const;

private:
    friend class TArbolFerrox;
    int FTipo = 0;
    QString FTexto;
    QString FMotivo;
    QString FHuella;
    bool FConHijos = false;
    std::unique_ptr<TRecFerrox> FRegistro;
    TNodoFerrox *FPadre = nullptr;
    std::vector<std::unique_ptr<TNodoFerrox>> FHijos;
};

class TArbolFerrox : public QAbstractItemModel {
    Q_OBJECT
public:
    // The node's kind, as an int.
    static constexpr int RolTipo = Qt::UserRole + 1;

    explicit TArbolFerrox(QObject *owner = nullptr);
    ~TArbolFerrox() override;

    // The invisible root: its children are the top nodes.
    TNodoFerrox *Raiz() const { return FRaiz.get(); }
    TNodoFerrox *Nodo(const QModelIndex &index) const;
    QModelIndex Indice(const TNodoFerrox *nodo) const;

    // Adds a top node before every other one.
    TNodoFerrox *InsertarPrimero(int tipo, const QString &texto, std::unique_ptr<TRecFerrox> registro = {});
    // Adds the last child of padre (nullptr: the last top node).
    TNodoFerrox *Agregar(TNodoFerrox *padre, int tipo, const QString &texto,
                         std::unique_ptr<TRecFerrox> registro = {});
    void CambiarTipo(TNodoFerrox *nodo, int tipo, const QString &motivo = {});
    void AnotarHuella(TNodoFerrox *nodo, const QString &sha256);
    // Marks the node as having children, as a module node is, whether or not it has any.
    void MarcarConHijos(TNodoFerrox *nodo);
    void EliminarHijos(TNodoFerrox *nodo);
    void Limpiar();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TNodoFerrox *Insertar(TNodoFerrox *padre, int fila, int tipo, const QString &texto,
                          std::unique_ptr<TRecFerrox> registro);

    std::unique_ptr<TNodoFerrox> FRaiz;
};

} // namespace kferrox
