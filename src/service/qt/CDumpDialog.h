#pragma once

#include <QDialog>

#include "service/CMemoryDumpLogic.h"

class QLineEdit;
class QPlainTextEdit;
struct CToolContext;

// "Memory Dump": a block of scanner memory as a hex listing; resizable, the listing follows.
class CDumpDialog : public QDialog {
    Q_OBJECT
public:
    CDumpDialog(const CToolContext& context, QWidget* parent = nullptr);
    ~CDumpDialog() override;

    QLineEdit* AddressField() const { return address_; }
    QPlainTextEdit* ListingField() const { return listing_; }
    void Load();

private:
    const CToolContext& context_;
    CMemoryDumpLogic logic_;
    QLineEdit* address_ = nullptr;
    QPlainTextEdit* listing_ = nullptr;
};
