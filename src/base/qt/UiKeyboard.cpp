/*
 * Sets a window's Tab order and its first focus from where its layouts place the controls.
 * CollectLayout and CollectWidget walk the layout tree into one flat list, and a container's
 * controls follow the container itself. FollowLayout keeps the entries that take Tab focus, chains
 * them with setTabOrder, and focuses the first one a person can work with. Controls that sit in no
 * layout are never visited.
 */
#include "base/qt/UiKeyboard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QGridLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace UiKeyboard {

namespace {

// Declared ahead because CollectWidget and CollectLayout call each other.
void CollectLayout(QLayout* layout, std::vector<QWidget*>& widgets);

void CollectWidget(QWidget* widget, std::vector<QWidget*>& widgets) {
    // The widget goes in before its own layout's children, so a group box sits at its place in the
    // order and its contents follow it.
    widgets.push_back(widget);
    // A container's controls (a group box, a frame) follow it as one unit.
    if (widget->layout() != nullptr) {
        CollectLayout(widget->layout(), widgets);
    }
}

// Grid cells by row, then column; box layouts in the order of their items.
void CollectLayout(QLayout* layout, std::vector<QWidget*>& widgets) {
    // Where an item sits in its layout. For box layouts, row is the item's index and column is 0,
    // so sorting keeps their order.
    struct Cell {
        int row;
        int column;
        QLayoutItem* item;
    };
    std::vector<Cell> cells;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        int row = i;
        int column = 0;
        if (grid != nullptr) {
            int rowSpan = 0;
            int columnSpan = 0;
            // The spans are fetched because the call needs them but are unused. A spanning item is
            // ordered by its top-left cell.
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        }
        cells.push_back({row, column, layout->itemAt(i)});
    }
    // Stable, so items that report the same cell keep the order in which the layout holds them.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (const Cell& cell : cells) {
        // A spacer item is neither a widget nor a layout and adds nothing.
        if (QWidget* widget = cell.item->widget()) {
            CollectWidget(widget, widgets);
        } else if (QLayout* inner = cell.item->layout()) {
            CollectLayout(inner, widgets);
        }
    }
}

// Fields and lists that only show what the scanner said.
bool OnlyShows(const QWidget* widget) {
    // Each type is checked in turn. Any other widget, a button for example, counts as one a person
    // works with.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return line->isReadOnly();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        return spin->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
        return text->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return text->isReadOnly();
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        // A list counts as display-only only when no edit trigger at all is set.
        return view->editTriggers() == QAbstractItemView::NoEditTriggers;
    }
    return false;
}

}  // namespace

// Without a top-level layout the window is left as it is, with no Tab order and no focus set.
void FollowLayout(QWidget* window) {
    if (window->layout() == nullptr) {
        return;
    }
    std::vector<QWidget*> widgets;
    CollectLayout(window->layout(), widgets);
    std::vector<QWidget*> stops;
    for (QWidget* widget : widgets) {
        // Controls that take focus only by click or not at all stay out of the chain.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
            stops.push_back(widget);
        }
    }
    for (std::size_t i = 1; i < stops.size(); ++i) {
        // Each call places stops[i] right after stops[i-1], so the chain follows the collected
        // order from the first control to the last.
        QWidget::setTabOrder(stops[i - 1], stops[i]);
    }
    for (QWidget* widget : stops) {
        // isVisibleTo checks against the window rather than the screen, so this works before the
        // window itself is shown. If no control qualifies, focus stays where it was.
        if (widget->isVisibleTo(window) && widget->isEnabled() && !OnlyShows(widget)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

}  // namespace UiKeyboard
