// Dialog scaling (see dialogresizing.h).
#include "controls/dialogresizing.h"

#include "controls/databasegrid.h"
#include "controls/staticimagelist.h"
#include "uibase/textbridge.h"
#include "uibase/windowsettings.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

constexpr int iconsizes[] = {16, 24, 32};
constexpr int fontheights[] = {13, 19, 24};
constexpr double scalefactors[] = {1.0, 1.5, 2.0};
constexpr int thumblengths[] = {20, 30, 40};
static_assert(sizeof(iconsizes) / sizeof(iconsizes[0]) == ics_large + 1);
static_assert(sizeof(fontheights) / sizeof(fontheights[0]) == ics_large + 1);
static_assert(sizeof(scalefactors) / sizeof(scalefactors[0]) == ics_large + 1);
static_assert(sizeof(thumblengths) / sizeof(thumblengths[0]) == ics_large + 1);

// Any value past ics_large reads the first entries, so an unknown scaling acts as the first.
int slot(Ticonscaling s)
{
    return s <= ics_large ? static_cast<int>(s) : 0;
}

// Names of dynamic properties set on the widgets themselves; they hold the alignment, anchors,
// margins, autosize flag and slider thumb length that the functions below read and write.
const char* const alignproperty = "tamsel_align";
const char* const anchorsproperty = "tamsel_anchors";
const char* const marginsproperty = "tamsel_margins";
const char* const autosizeproperty = "tamsel_autosize";
const char* const thumbproperty = "tamsel_thumblength";

// The layout (or a layout inside it) that holds the widget.
bool layoutholds(QLayout* layout, QWidget* widget)
{
    // Searches nested layouts depth first, so a widget in a layout inside the parent's layout
    // counts as held.
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || layoutholds(item->layout(), widget))
            return true;
    }
    return false;
}

QBoxLayout* holdingbox(QLayout* layout, QWidget* widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Returns the layout that directly holds the widget, cast to a box layout: a widget whose
        // direct layout is a grid gives null, even when that grid sits inside a box.
        if (item->widget() == widget)
            return qobject_cast<QBoxLayout*>(layout);
        if (QBoxLayout* inner = holdingbox(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// Parts of Qt's own widgets (scroll bars of a view, a combo box's list) are
// laid out by their owners.
bool internal(const QObject* o)
{
    // Any child of a scroll area is one of its parts; otherwise an object is internal when it or
    // any ancestor has a "qt_" name or is a combo box's popup container.
    if (qobject_cast<const QAbstractScrollArea*>(o->parent()))
        return true;  // a view's viewport, scroll bars, headers and corner
    for (; o; o = o->parent())
        if (o->objectName().startsWith(QLatin1String("qt_")) || o->inherits("QComboBoxPrivateContainer"))
            return true;
    return false;
}

bool inlayout(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    // Only the direct parent's layout tree counts; a widget without a parent is never in a layout.
    return parent && layoutholds(parent->layout(), widget);
}

QSize textextent(const QWidget* control, const QString& text)
{
    // TextShowMnemonic measures "&Open" without the ampersand.
    return QFontMetrics(control->font()).size(Qt::TextShowMnemonic, text);
}

// A panel: a frame that is neither a label nor a scrolling view.
bool ispanel(const QObject* o)
{
    if (qobject_cast<const QGroupBox*>(o))
        return true;
    const auto* frame = qobject_cast<const QFrame*>(o);
    // Labels, scroll areas and line frames are frames too, so they are excluded here; line frames
    // are the bevels below.
    return frame && !qobject_cast<const QLabel*>(o) && !qobject_cast<const QAbstractScrollArea*>(o) &&
           frame->frameShape() != QFrame::HLine && frame->frameShape() != QFrame::VLine;
}

bool isbevel(const QObject* o)
{
    const auto* frame = qobject_cast<const QFrame*>(o);
    return frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine);
}

bool iseditkind(const QObject* o)
{
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
           qobject_cast<const QComboBox*>(o);
}

QString panelcaption(const QWidget* panel)
{
    if (const auto* box = qobject_cast<const QGroupBox*>(panel))
        return box->title();
    // Other panels keep their caption in a dynamic "caption" property; when it is not set, the
    // caption is an empty string.
    return panel->property("caption").toString();
}

// Scales a control's own font; one that takes its parent's is left alone.
void scalefont(QWidget* control, Ticonscaling from, Ticonscaling to)
{
    // WA_SetFont is set only on a widget given a font of its own; inherited fonts follow the form
    // font that setformfont changes.
    if (!control->testAttribute(Qt::WA_SetFont))
        return;
    QFont font = control->font();
    const double ratio = scalefactorof(to) / scalefactorof(from);
    // Pixel fonts round half to even, with at least 1 pixel: 13 px from small to large (ratio 2.0)
    // gives 26, and 26 from large to medium (ratio 0.75) gives 19.5, which rounds to 20. Point
    // fonts scale without rounding.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, roundhalfeven(font.pixelSize() * ratio)));
    else
        font.setPointSizeF(font.pointSizeF() * ratio);
    control->setFont(font);
}

// The glyph a button shows: its icon at its icon size, or nothing.
QSize glyphsize(const QAbstractButton* button)
{
    if (button->icon().isNull())
        return QSize();
    // A text-only tool button shows no icon, so its glyph counts as empty.
    if (const auto* tool = qobject_cast<const QToolButton*>(button))
        if (tool->toolButtonStyle() == Qt::ToolButtonTextOnly)
            return QSize();
    return button->iconSize();
}

// A button's icon follows the list it came from: old icon size, new icon size.
void scalebuttonicon(QAbstractButton* button, Ticonscaling from, Ticonscaling to)
{
    // Only an icon exactly at the old list size changes: a 24×24 icon going from medium to small
    // becomes 16×16, while an icon of any other size keeps it.
    if (!button->icon().isNull() && button->iconSize() == QSize(iconsizeof(from), iconsizeof(from)))
        button->setIconSize(QSize(iconsizeof(to), iconsizeof(to)));
}

int arrowwidthof(Ticonscaling s)
{
    // Rounded half to even: 13 at small, 19.5 rounded to 20 at medium, 26 at large.
    return roundhalfeven(13 * scalefactorof(s));
}

bool isarrowbutton(const QObject* o)
{
    const auto* tool = qobject_cast<const QToolButton*>(o);
    // Only a tool button with a menu in MenuButtonPopup mode counts.
    return tool && tool->menu() && tool->popupMode() == QToolButton::MenuButtonPopup;
}

std::vector<TDialogResizing*>*& resizerlist()
{
    // The list is made on the first registration and deleted when the last resizer leaves, so this
    // returns a reference to the pointer that registerresizer and unregisterresizer both replace.
    static std::vector<TDialogResizing*>* list = nullptr;
    return list;
}

// The scaling last set by setalliconscaling; dialog resizers made later start from it.
Ticonscaling programscaling = ics_small;

} // namespace

int iconsizeof(Ticonscaling scaling) { return iconsizes[slot(scaling)]; }
int fontheightof(Ticonscaling scaling) { return fontheights[slot(scaling)]; }
double scalefactorof(Ticonscaling scaling) { return scalefactors[slot(scaling)]; }
int thumblengthof(Ticonscaling scaling) { return thumblengths[slot(scaling)]; }

// nearbyint rounds in the current rounding mode, so the mode is set to nearest for the call and
// then restored: 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0.
int roundhalfeven(double value)
{
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(mode);
    return static_cast<int>(r);
}

// ---- Control properties ------------------------------------------------------

Tcontrolalign controlalign(const QWidget* control)
{
    // A set property wins. Otherwise a control in a vertical box counts as top-aligned, one in a
    // horizontal box as left-aligned, and anything else as not aligned.
    const QVariant v = control->property(alignproperty);
    if (v.isValid())
        return static_cast<Tcontrolalign>(v.toInt());
    QWidget* parent = control->parentWidget();
    // The const_cast only fits holdingbox's parameter; the search changes nothing.
    if (QBoxLayout* box = parent ? holdingbox(parent->layout(), const_cast<QWidget*>(control)) : nullptr) {
        switch (box->direction()) {
        case QBoxLayout::TopToBottom:
        case QBoxLayout::BottomToTop: return al_top;
        default: return al_left;
        }
    }
    return al_none;
}

void setcontrolalign(QWidget* control, Tcontrolalign align)
{
    control->setProperty(alignproperty, static_cast<int>(align));
}

int controlanchors(const QWidget* control)
{
    const QVariant v = control->property(anchorsproperty);
    // With no property set, a control is anchored left and top.
    return v.isValid() ? v.toInt() : an_left | an_top;
}

void setcontrolanchors(QWidget* control, int anchors)
{
    control->setProperty(anchorsproperty, anchors);
}

QMargins controlmargins(const QWidget* control)
{
    const QVariant v = control->property(marginsproperty);
    // With no property set, the margins are zero.
    return v.isValid() ? v.value<QMargins>() : QMargins();
}

void setcontrolmargins(QWidget* control, const QMargins& margins)
{
    control->setProperty(marginsproperty, QVariant::fromValue(margins));
}

bool controlautosize(const QWidget* control)
{
    return control->property(autosizeproperty).toBool();
}

void setcontrolautosize(QWidget* control, bool on)
{
    control->setProperty(autosizeproperty, on);
}

QSize clientsize(const QWidget* control)
{
    return control->contentsRect().size();
}

void setclientsize(QWidget* control, int width, int height)
{
    // The frame is the outer size less the contents: a 110×50 widget with 100×40 contents, given a
    // client of 200×80, is resized to 210×90.
    const QSize frame = control->size() - control->contentsRect().size();
    control->resize(width + frame.width(), height + frame.height());
}

// ---- Items -------------------------------------------------------------------

TDialogResizingItem::TDialogResizingItem(TDialogResizingCollection* collection)
    : collection_(collection), group_(std::make_unique<TDialogResizingCollection>(this))
{
}

TDialogResizingItem::~TDialogResizingItem() = default;

void TDialogResizingItem::changed()
{
    // Every setting change derives the preset type anew, so the type names a preset only while the
    // settings still match one. The owning collection then derives its direction again.
    assignedcontroltype_ = derivedcontroltype();
    if (collection_)
        collection_->Update();
}

void TDialogResizingItem::setassignedcontrol(QWidget* control)
{
    if (control == assignedcontrol_)
        return;
    assignedcontrol_ = control;
    // The design size is the control's size when it is assigned; ratio and factor scaling in
    // getsize start from it.
    designwidth_ = control ? control->width() : 0;
    designheight_ = control ? control->height() : 0;
    changed();
}

void TDialogResizingItem::setsetsizecontrol(QWidget* control)
{
    if (control == setsizecontrol_)
        return;
    setsizecontrol_ = control;
    // Clearing the target also clears the size type, so getsize has nothing to resize.
    if (!control)
        setsizetype_ = ss_none;
    changed();
}

void TDialogResizingItem::setgroupdirection(TGroupDirection direction)
{
    if (direction == groupdirection_)
        return;
    groupdirection_ = direction;
    changed();
}

// Each flag setter returns on an unchanged value; otherwise it stores the value and calls changed.
#define TAMSEL_FLAG_SETTER(setter, field) \
    void TDialogResizingItem::setter(bool on) \
    { \
        if (on == field) \
            return; \
        field = on; \
        changed(); \
    }
TAMSEL_FLAG_SETTER(setusetextwidth, usetextwidth_)
TAMSEL_FLAG_SETTER(setusetextheight, usetextheight_)
TAMSEL_FLAG_SETTER(setignorewidth, ignorewidth_)
TAMSEL_FLAG_SETTER(setignoreheight, ignoreheight_)
TAMSEL_FLAG_SETTER(setforcedirection, forcedirection_)
TAMSEL_FLAG_SETTER(setresetautosize, resetautosize_)
TAMSEL_FLAG_SETTER(setenabled, enabled_)
#undef TAMSEL_FLAG_SETTER

void TDialogResizingItem::setsetsizetype(TSetSizeType type)
{
    if (type == setsizetype_)
        return;
    setsizetype_ = type;
    // Choosing a size type with no target makes the assigned control the target.
    if (type != ss_none && !setsizecontrol_)
        setsizecontrol_ = assignedcontrol_;
    changed();
}

void TDialogResizingItem::setscalingtype(TScalingType type)
{
    if (type == scalingtype_)
        return;
    scalingtype_ = type;
    changed();
}

void TDialogResizingItem::setscalexfactor(double factor)
{
    if (factor == scalexfactor_)
        return;
    scalexfactor_ = factor;
    // A nonzero factor switches the item to factor scaling; setting it back to 0 leaves the
    // scaling type as it is.
    if (factor != 0)
        scalingtype_ = sc_ScaleSizeByFactors;
    changed();
}

void TDialogResizingItem::setscaleyfactor(double factor)
{
    if (factor == scaleyfactor_)
        return;
    scaleyfactor_ = factor;
    if (factor != 0)
        scalingtype_ = sc_ScaleSizeByFactors;
    changed();
}

void TDialogResizingItem::setdesignwidth(int width)
{
    if (width == designwidth_)
        return;
    designwidth_ = width;
    changed();
}

void TDialogResizingItem::setdesignheight(int height)
{
    if (height == designheight_)
        return;
    designheight_ = height;
    changed();
}

// True when nothing but the settings of the preset differs from a new item.
bool TDialogResizingItem::onlypresetset(TAssignedControlType type) const
{
    // These are settings no preset changes from a fresh item, including an empty group and no
    // OnAfterGetGroupSize; each case then checks the few settings its preset sets.
    const bool common = !usetextheight_ && !ignoreheight_ && !forcedirection_ && !resetautosize_ && enabled_ &&
                        scalexfactor_ == 0 && scaleyfactor_ == 0 && group_->count() == 0 &&
                        groupdirection_ == gd_none && !OnAfterGetGroupSize;
    switch (type) {
    case ac_VSeparator:
        return common && ignorewidth_ && !usetextwidth_ && scalingtype_ == sc_none && !setsizecontrol_ &&
               setsizetype_ == ss_none;
    case ac_DescriptionPanel:
        return common && usetextwidth_ && !ignorewidth_ && scalingtype_ == sc_none && !setsizecontrol_ &&
               setsizetype_ == ss_none;
    case ac_DescriptionEdit:
        return common && !usetextwidth_ && !ignorewidth_ && scalingtype_ == sc_ScaleWidthByRatio &&
               setsizecontrol_ == assignedcontrol_ && setsizetype_ == ss_SetWidth;
    default:
        return false;
    }
}

namespace {

bool fitspreset(const QWidget* control, TAssignedControlType type)
{
    if (!control)
        return false;
    const Tcontrolalign align = controlalign(control);
    const bool topbottom = align == al_top || align == al_bottom;
    switch (type) {
    // A bevel aligned top or bottom; a panel aligned top or bottom and not autosized; or an edit,
    // spin box or combo box that is not aligned and is anchored exactly top and right.
    case ac_VSeparator: return isbevel(control) && topbottom;
    case ac_DescriptionPanel: return ispanel(control) && topbottom && !controlautosize(control);
    case ac_DescriptionEdit:
        return iseditkind(control) && align == al_none && controlanchors(control) == (an_top | an_right);
    default: return false;
    }
}

} // namespace

TAssignedControlType TDialogResizingItem::derivedcontroltype() const
{
    // Presets are tried in this order, and the first that fits both the control and the settings
    // wins.
    for (TAssignedControlType type : {ac_VSeparator, ac_DescriptionPanel, ac_DescriptionEdit})
        if (fitspreset(assignedcontrol_, type) && onlypresetset(type))
            return type;
    return ac_Custom;
}

void TDialogResizingItem::setassignedcontroltype(TAssignedControlType type)
{
    // ac_Custom, and any preset the assigned control does not fit, is ignored.
    if (type == ac_Custom || !fitspreset(assignedcontrol_, type))
        return;
    // Every setting a preset can touch goes back to its fresh value first, so nothing from earlier
    // settings survives; the group's items and OnAfterGetGroupSize are left alone.
    usetextwidth_ = usetextheight_ = ignorewidth_ = ignoreheight_ = forcedirection_ = resetautosize_ = false;
    enabled_ = true;
    scalexfactor_ = scaleyfactor_ = 0;
    scalingtype_ = sc_none;
    setsizecontrol_ = nullptr;
    setsizetype_ = ss_none;
    groupdirection_ = gd_none;
    switch (type) {
    case ac_VSeparator: ignorewidth_ = true; break;
    case ac_DescriptionPanel: usetextwidth_ = true; break;
    case ac_DescriptionEdit:
        scalingtype_ = sc_ScaleWidthByRatio;
        setsizecontrol_ = assignedcontrol_;
        setsizetype_ = ss_SetWidth;
        break;
    default: break;
    }
    // changed derives the type anew, which gives this preset as long as the group is empty and
    // OnAfterGetGroupSize is unset.
    changed();
}

QSize TDialogResizingItem::getsize(QWidget* form)
{
    // A disabled item, like a hidden or missing control below, takes no room in its group.
    if (!enabled_)
        return QSize(0, 0);
    QSize size;
    if (group_->count() > 0) {
        // A group's size is its items' combined size, which OnAfterGetGroupSize may then change.
        size = group_->getgroupsize(form, groupdirection_);
        if (OnAfterGetGroupSize)
            OnAfterGetGroupSize(*group_, size);
    } else if (assignedcontrol_ && !assignedcontrol_->isHidden()) {
        QWidget* control = assignedcontrol_;
        int width = control->width(), height = control->height();
        if (usetextwidth_ || usetextheight_) {
            const QSize text = gettextsize(control);
            // The measured text size replaces the control's own size only where it is nonzero, so
            // a control gettextsize does not measure keeps its size.
            if (usetextwidth_ && text.width() != 0)
                width = text.width();
            if (usetextheight_ && text.height() != 0)
                height = text.height();
        }
        const QMargins margins = controlmargins(control);
        width += margins.left() + margins.right();
        height += margins.top() + margins.bottom();
        // Ignoring a side zeroes it after the margins were added, so the item adds nothing in that
        // direction.
        if (ignorewidth_)
            width = 0;
        if (ignoreheight_)
            height = 0;
        size = QSize(width, height);
    } else {
        return QSize(0, 0);
    }

    if (scalingtype_ == sc_ScaleWidthByRatio && designwidth_ != 0 && designheight_ != 0) {
        // The width keeps the design proportion at the new height: designed at 100×20, a height of
        // 30 gives a width of 150.
        size.setWidth(roundhalfeven(static_cast<double>(designwidth_) * size.height() / designheight_));
    } else if (scalingtype_ == sc_ScaleSizeByFactors) {
        TCustomDialogResizing* owner = collection_ ? collection_->resizer() : nullptr;
        // Factors apply only when the owning resizer has factorscaling on: designed 80 wide, a
        // factor of 2.0 at large and an x factor of 1.5 give a width of 240.
        if (owner && owner->factorscaling()) {
            const double factor = scalefactorof(owner->current());
            if (scalexfactor_ != 0)
                size.setWidth(roundhalfeven(designwidth_ * factor * scalexfactor_));
            if (scaleyfactor_ != 0)
                size.setHeight(roundhalfeven(designheight_ * factor * scaleyfactor_));
        }
    }

    if (QWidget* target = setsizecontrol_) {
        // With resetautosize set, autosize is switched off on the target for the resize and
        // switched back on afterwards.
        const bool autosized = resetautosize_ && controlautosize(target);
        if (autosized)
            setcontrolautosize(target, false);
        const int oldwidth = target->width();
        const QSize client = clientsize(target);
        const int w = size.width(), h = size.height();
        // A zero in the size leaves that side as it was; the client variants size the contents and
        // add the frame.
        switch (setsizetype_) {
        case ss_SetClientWidth:
            if (w)
                setclientsize(target, w, client.height());
            break;
        case ss_SetClientHeight:
            if (h)
                setclientsize(target, client.width(), h);
            break;
        case ss_SetClientSize:
            setclientsize(target, w ? w : client.width(), h ? h : client.height());
            break;
        case ss_SetWidth:
            if (w)
                target->resize(w, target->height());
            break;
        case ss_SetHeight:
            if (h)
                target->resize(target->width(), h);
            break;
        case ss_SetSize:
            target->resize(w ? w : target->width(), h ? h : target->height());
            break;
        default:
            break;
        }
        const int anchors = controlanchors(target);
        // A free control anchored right but not left grows to the left: a width going from 100 to
        // 130 moves it 30 to the left, so its right edge stays where it was.
        if (target->width() != oldwidth && controlalign(target) == al_none && (anchors & an_right) &&
            !(anchors & an_left))
            target->move(target->x() - (target->width() - oldwidth), target->y());
        if (autosized)
            setcontrolautosize(target, true);
    }
    // The group gets the computed size, not the target's new size.
    return size;
}

std::string TDialogResizingItem::displayname() const
{
    auto controlname = [](const QWidget* control) {
        if (!control)
            return std::string("Unassigned");
        return control->objectName().toStdString() + ":" + control->metaObject()->className();
    };
    if (group_->count() == 0)
        return controlname(assignedcontrol_);
    // Indexed by the group direction; the result reads, for example, "Horiz. Group[2]:
    // ok:QPushButton, cancel:QPushButton".
    static const char* const directions[] = {"", "Horiz. ", "Vert. ", "Overl. "};
    std::string text = std::string(directions[groupdirection_]) + "Group[" + std::to_string(group_->count()) + "]: ";
    for (int i = 0; i < group_->count(); ++i) {
        const TDialogResizingItem* item = group_->getitem(i);
        if (i > 0)
            text += ", ";
        if (item->Group().count() > 0)
            text += "Group[" + std::to_string(item->Group().count()) + "]";
        else
            text += controlname(item->AssignedControl());
        // Stops after the first item that takes the text past 80 characters and marks the cut with
        // " ...".
        if (text.size() > 80) {
            text += " ...";
            break;
        }
    }
    return text;
}

// ---- Collections ---------------------------------------------------------------

TDialogResizingCollection::TDialogResizingCollection(TCustomDialogResizing* resizer) : resizer_(resizer) {}

TDialogResizingCollection::TDialogResizingCollection(TDialogResizingItem* owner) : owneritem_(owner) {}

TDialogResizingCollection::~TDialogResizingCollection() = default;

TDialogResizingItem* TDialogResizingCollection::getitem(int index) const
{
    // An index out of range gives null.
    return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

TDialogResizingItem& TDialogResizingCollection::add()
{
    items_.push_back(std::make_unique<TDialogResizingItem>(this));
    // Each change to the items derives the group direction anew.
    Update();
    return *items_.back();
}

void TDialogResizingCollection::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    items_.erase(items_.begin() + index);
    Update();
}

void TDialogResizingCollection::clear()
{
    items_.clear();
    Update();
}

TCustomDialogResizing* TDialogResizingCollection::resizer() const
{
    // A nested collection asks up through its owning items until it reaches the resizer's top
    // collection; an item outside any collection gives null.
    if (resizer_)
        return resizer_;
    return owneritem_ && owneritem_->collection() ? owneritem_->collection()->resizer() : nullptr;
}

QSize TDialogResizingCollection::getgroupsize(QWidget* form, TGroupDirection direction)
{
    // Horizontal adds the widths and keeps the greatest height, vertical does the reverse, and
    // overlapped keeps the greatest of each: 40×20 and 60×30 give 100×30, 60×50 and 60×30 in turn.
    int width = 0, height = 0;
    for (auto& item : items_) {
        // getsize runs for every item even under gd_none, so each item still does its own resizing
        // while the group reports 0×0.
        const QSize s = item->getsize(form);
        switch (direction) {
        case gd_horizontal:
            width += s.width();
            height = std::max(height, s.height());
            break;
        case gd_vertical:
            width = std::max(width, s.width());
            height += s.height();
            break;
        case gd_overlapped:
            width = std::max(width, s.width());
            height = std::max(height, s.height());
            break;
        default:
            break;
        }
    }
    return direction == gd_none ? QSize(0, 0) : QSize(width, height);
}

void TDialogResizingCollection::Update()
{
    TGroupDirection direction;
    bool force;
    if (owneritem_) {
        direction = owneritem_->GroupDirection();
        force = owneritem_->ForceDirection();
    } else if (resizer_) {
        direction = resizer_->GroupDirection();
        force = resizer_->ForceDirection();
    } else {
        return;
    }
    // An overlapped or forced direction is never derived anew.
    if (direction == gd_overlapped || force)
        return;
    TGroupDirection derived = direction;
    if (items_.empty()) {
        derived = gd_none;
    } else {
        bool horizontal = false, vertical = false;
        for (const auto& item : items_) {
            const QWidget* control = item->AssignedControl();
            // Disabled items, missing controls and hidden controls do not count toward the
            // direction.
            if (!item->Enabled() || !control || control->isHidden())
                continue;
            const Tcontrolalign align = controlalign(control);
            horizontal = horizontal || align == al_left || align == al_right;
            vertical = vertical || align == al_top || align == al_bottom;
        }
        // One left- or right-aligned control makes the group horizontal even among top-aligned
        // ones. With no aligned control the direction stays as it is, and an empty group gets
        // gd_none.
        if (horizontal)
            derived = gd_horizontal;
        else if (vertical)
            derived = gd_vertical;
    }
    if (derived == direction)
        return;
    if (owneritem_) {
        // The item's field is set and changed is called, which derives the item's preset and
        // updates the collection above it, so a new direction travels up through nested groups.
        owneritem_->groupdirection_ = derived;
        owneritem_->changed();
    } else {
        // setgroupdirection calls Update again, which stops at once because the derived direction
        // now matches.
        resizer_->setgroupdirection(derived);
    }
}

// ---- Resizers -------------------------------------------------------------------

TCustomDialogResizing::TCustomDialogResizing(QWidget* form)
    : QObject(form), form_(form), group_(std::make_unique<TDialogResizingCollection>(this))
{
}

TCustomDialogResizing::~TCustomDialogResizing() = default;

void TCustomDialogResizing::setgroupdirection(TGroupDirection direction)
{
    if (direction == groupdirection_)
        return;
    groupdirection_ = direction;
    // A forced direction is kept as set, without being derived again.
    if (!forcedirection_)
        group_->Update();
}

void TCustomDialogResizing::setforcedirection(bool on)
{
    // Only the flag is stored; it takes effect on the next Update or setgroupdirection.
    forcedirection_ = on;
}

void TCustomDialogResizing::changescaling(Ticonscaling value)
{
    const Ticonscaling old = current_;
    // OnBeforeScaling sees the old and the new scaling while current() still gives the old one;
    // OnAfterScaling runs after current() has changed.
    if (OnBeforeScaling)
        OnBeforeScaling(old, value);
    current_ = value;
    if (OnAfterScaling)
        OnAfterScaling(value);
}

void TCustomDialogResizing::setformfont(Ticonscaling value)
{
    QFont font = form_->font();
    // The form gets the table's pixel height, 24 at large; children without a font of their own
    // follow it, and scalefont handles the rest.
    font.setPixelSize(fontheightof(value));
    form_->setFont(font);
}

void TCustomDialogResizing::scheduleidle()
{
    // At most one queued call is pending; requests made before it runs fold into it.
    if (idlepending_)
        return;
    idlepending_ = true;
    // The toolbars settle once the events of the change are through.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The queued call runs after the events of the change, and the toolbars are realigned
            // only if a scale asked for it.
            idlepending_ = false;
            if (toolbarsrealign_ && form_) {
                realigntoolbars(form_);
                toolbarsrealign_ = false;
            }
        },
        Qt::QueuedConnection);
}

TDialogResizing::TDialogResizing(QWidget* form) : TCustomDialogResizing(form)
{
    setObjectName("DialogResizer");
    // A dialog made after setalliconscaling starts from that scaling, which is applied when the
    // form is first shown.
    pending_ = programiconscaling();
    registerresizer(this);
    if (form_)
        form_->installEventFilter(this);
}

TDialogResizing::~TDialogResizing()
{
    unregisterresizer(this);
}

void TDialogResizing::setdestinationform(QWidget* form)
{
    if (form_)
        form_->removeEventFilter(this);
    form_ = form;
    if (form_)
        form_->installEventFilter(this);
}

bool TDialogResizing::eventFilter(QObject* object, QEvent* event)
{
    // Showing or activating the form applies any pending scaling; the event is then passed on.
    if (object == form_ && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate))
        applyscaling();
    return TCustomDialogResizing::eventFilter(object, event);
}

void TDialogResizing::applyscaling()
{
    // The first show applies the scaling noted while the form was hidden; later shows only rewrap
    // labels when a change has asked for it.
    if (!activated_) {
        activated_ = true;
        seticonscaling(pending_);
    }
    if (labelsrewrap_) {
        rewraplabels();
        labelsrewrap_ = false;
    }
}

void TDialogResizing::seticonscaling(Ticonscaling value)
{
    // Set on every call, even one with no change, so the next show or activation rewraps labels.
    labelsrewrap_ = true;
    // Before the first show, only the wanted scaling is stored; applyscaling applies it later.
    if (!activated_ || !form_) {
        pending_ = value;
        return;
    }
    pending_ = value;
    if (value == current_)
        return;
    const Ticonscaling old = current_;
    const QSize oldsize = clientsize(form_);
    // The order matters: first the form font, then the controls, then the callbacks and current_,
    // and only then the sizes, which are measured with the new fonts.
    setformfont(value);
    scale(old, value);
    changescaling(value);
    QSize size = getgroupsize();
    if (Group().count() == 0 && form_->layout()) {
        // A form laid out by Qt: its size grows and shrinks with the factor,
        // never below what the layout needs.
        const double ratio = scalefactorof(value) / scalefactorof(old);
        // For example, a 400×300 client going from small to medium (ratio 1.5) becomes 600×450,
        // unless the activated layout's minimum is larger on a side.
        form_->layout()->activate();
        const QSize minimum = form_->layout()->minimumSize();
        size = QSize(std::max(roundhalfeven(oldsize.width() * ratio), minimum.width()),
                     std::max(roundhalfeven(oldsize.height() * ratio), minimum.height()));
    }
    // Height is set first, then width, each call keeping the other side at its current client
    // size; a zero side is left alone.
    if (size.height() != 0)
        setclientsize(form_, clientsize(form_).width(), size.height());
    if (size.width() != 0)
        setclientsize(form_, size.width(), clientsize(form_).height());
    if (size.width() != 0 || size.height() != 0) {
        // Centred on the screen it shows on (a second screen's area does not
        // start at 0), then kept on it.
        const QRect area = availablearea(form_);
        const QRect frame = form_->frameGeometry();
        // A screen area that starts at x 1920 and is 1920 wide puts a form 600 wide at x 2580; a
        // frame larger than the area is placed at the area's corner.
        form_->move(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                    area.y() + std::max(0, (area.height() - frame.height()) / 2));
        keeponscreen(form_);
    }
}

void TDialogResizing::scale(Ticonscaling from, Ticonscaling to)
{
    scalecomponents(form_, from, to, OnCanScale);
    // The toolbars are realigned later, from the queued call.
    toolbarsrealign_ = true;
    scheduleidle();
}

void TDialogResizing::rewraplabels()
{
    if (!form_)
        return;
    for (QLabel* label : form_->findChildren<QLabel*>()) {
        // Only word-wrapped labels change height with a new font.
        if (!label->wordWrap())
            continue;
        // Measured again with the new font.
        label->updateGeometry();
        // Only a free autosized label sizes itself; a label in a layout is sized by the layout
        // after updateGeometry.
        if (controlautosize(label) && !inlayout(label))
            label->adjustSize();
    }
}

QSize TDialogResizing::getgroupsize()
{
    // Sizes the top collection in the resizer's direction and runs every item's own resizing on
    // the way.
    return Group().getgroupsize(form_, GroupDirection());
}

TMainformResizing::TMainformResizing(QWidget* form) : TCustomDialogResizing(form)
{
    setObjectName("MainformResizer");
}

void TMainformResizing::seticonscaling(Ticonscaling value)
{
    // A main form is scaled at once, without waiting to be shown, and keeps its window size.
    if (value == current_ || !form_)
        return;
    const Ticonscaling old = current_;
    setformfont(value);
    scalecomponents(form_, old, value, OnCanScale);
    toolbarsrealign_ = true;
    scheduleidle();
    changescaling(value);
    // gd_none makes each item do its own resizing, and the group's 0×0 size is not used.
    Group().getgroupsize(form_, gd_none);
}

// ---- The program-wide list ---------------------------------------------------------

void registerresizer(TDialogResizing* resizer)
{
    auto*& list = resizerlist();
    if (!list)
        list = new std::vector<TDialogResizing*>;
    // A resizer registered twice appears in the list once.
    if (std::find(list->begin(), list->end(), resizer) == list->end())
        list->push_back(resizer);
}

void unregisterresizer(TDialogResizing* resizer)
{
    auto*& list = resizerlist();
    if (!list)
        return;
    // Every entry for this resizer is removed; an empty list is freed, so the next registration
    // makes a new one.
    std::erase(*list, resizer);
    if (list->empty()) {
        delete list;
        list = nullptr;
    }
}

std::vector<TDialogResizing*> registeredresizers()
{
    const auto* list = resizerlist();
    // Returns a copy, so changes to the registry during a walk over the result do not touch that
    // walk.
    return list ? *list : std::vector<TDialogResizing*>();
}

void setalliconscaling(Ticonscaling value)
{
    // Stored first, so resizers made later start from it; each registered dialog then applies it,
    // or keeps it for its first show.
    programscaling = value;
    for (TDialogResizing* resizer : registeredresizers())
        resizer->seticonscaling(value);
}

Ticonscaling programiconscaling()
{
    return programscaling;
}

// ---- Image lists -----------------------------------------------------------------

void resizeimagelist(TStaticImageList& list, int size)
{
    // A list with an image source only needs the new size set.
    if (list.hasimagesource()) {
        list.setsize(size, size);
        return;
    }
    std::vector<QImage> stretched;
    for (int i = 0; i < list.count(); ++i) {
        // Each image is stretched without smoothing from the stored images; all are collected
        // before setsize and added back after it.
        QImage image = list.image(i).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!image.hasAlphaChannel()) {
            // Without alpha the colour of the bottom-left pixel is the ground.
            const QRgb ground = image.pixel(0, image.height() - 1);
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) == ground)
                        image.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
        stretched.push_back(std::move(image));
    }
    list.setsize(size, size);
    for (const QImage& image : stretched)
        list.add(image);
}

void scaleimagelist(TStaticImageList& list, Ticonscaling from, Ticonscaling to)
{
    const int width = list.width();
    // A 24 px list going from medium to large gives a new size of 24×32/24 = 32 and a base of
    // 24×16/24 = 16. Since 16 differs from 24, the list is first stretched to 16 and then to 32,
    // so the 32 px images are made from 16 px ones.
    const int newsize = width * iconsizeof(to) / iconsizeof(from);
    const int basesize = width * 16 / iconsizeof(from);
    // A list already at the new size is left alone.
    if (newsize == list.height())
        return;
    if (basesize != list.height())
        resizeimagelist(list, basesize);
    if (newsize != list.height())
        resizeimagelist(list, newsize);
}

void scalecomponentimages(TStaticImageList& list, Ticonscaling from, Ticonscaling to)
{
    const int w = list.width();
    // Only square lists of 16, 24, 32, 48 or 64 pixels are scaled.
    if (w != list.height() || (w != 16 && w != 24 && w != 32 && w != 48 && w != 64))
        return;
    // Both stretches run between lockchanges and unlockchanges.
    list.lockchanges();
    scaleimagelist(list, from, to);
    list.unlockchanges();
}

// ---- Components -------------------------------------------------------------------

void scalecomponents(QWidget* form, Ticonscaling from, Ticonscaling to, const TCanScaleEvent& canscale)
{
    if (!form)
        return;
    // canscale may set allow to false to keep a component as it is; it is asked once for each
    // component in each pass.
    auto allowed = [&](QObject* component) {
        bool allow = true;
        if (canscale)
            canscale(component, to, allow);
        return allow;
    };
    // The form's own components: a dialog owned by the form is a window of
    // its own, scaled by its own resizer.
    QList<QObject*> components;
    for (QObject* component : form->findChildren<QObject*>()) {
        QObject* o = component;
        // A non-widget object is judged by its nearest widget ancestor; one with no widget
        // ancestor belongs to the form.
        while (o && !o->isWidgetType())
            o = o->parent();
        if (!o || static_cast<QWidget*>(o)->window() == form)
            components.push_back(component);
    }
    // Image lists are scaled in a pass of their own, before any control.
    for (QObject* component : components)
        if (auto* list = qobject_cast<TStaticImageList*>(component))
            if (allowed(component))
                scalecomponentimages(*list, from, to);
    for (QObject* component : components)
        if (!qobject_cast<TStaticImageList*>(component) && allowed(component))
            scalecomponent(form, component, from, to);
}

void scalecomponent(QWidget* form, QObject* component, Ticonscaling from, Ticonscaling to)
{
    (void)form;
    auto* control = qobject_cast<QWidget*>(component);
    // Non-widget components and Qt's internal parts are skipped.
    if (!control || internal(control))
        return;
    const double ratio = scalefactorof(to) / scalefactorof(from);
    const int icon = iconsizeof(to);
    // Sizes are set only where no layout sets them.
    const bool free = !inlayout(control);

    // The first matching branch wins, so the order matters: radio buttons and check boxes come
    // before other buttons, a table before other item views, and panels last.
    if (qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control) ||
        qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control)) {
        scalefont(control, from, to);
    } else if (control->inherits("TSpectrumColourGrid")) {
        if (free) {
            const int height = icon + 8;
            // An icon of 24 gives a control 32 high and 144 wide.
            control->resize(roundhalfeven(height * 4.5), height);
        }
    } else if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control)) {
        scalefont(control, from, to);
        if (free) {
            const QSize caption = textextent(control, static_cast<QAbstractButton*>(control)->text());
            // At large, an icon of 32 and a caption of 50×16 give 90×40.
            control->resize(icon + caption.width() + 8, std::max(icon, caption.height()) + 8);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // Tool buttons (speed and arrow buttons), push buttons.
        scalefont(control, from, to);
        scalebuttonicon(button, from, to);
        if (free) {
            const QSize caption = textextent(control, button->text());
            const QSize glyph = glyphsize(button);
            int width = caption.width() + glyph.width() + 8;
            // At medium this adds 20.
            if (isarrowbutton(control))
                width += arrowwidthof(to);
            control->resize(width, std::max(glyph.height(), caption.height()) + 8);
        }
    } else if (auto* table = qobject_cast<QTableView*>(control)) {
        scalefont(control, from, to);
        // Rows take the height of an edit in the new font.
        table->verticalHeader()->setDefaultSectionSize(geteditheight(control));
        // Visible columns scale by the ratio: 100 px from small to large becomes 200.
        for (int c = 0; table->model() && c < table->model()->columnCount(); ++c)
            if (!table->isColumnHidden(c))
                table->setColumnWidth(c, roundhalfeven(table->columnWidth(c) * ratio));
        // A TDatabaseGrid places its controls again at the new sizes.
        if (auto* grid = qobject_cast<TDatabaseGrid*>(control))
            grid->placecontrols();
    } else if (auto* bar = qobject_cast<QScrollBar*>(control)) {
        if (free) {
            // A free scroll bar takes the icon size as its thickness.
            if (bar->orientation() == Qt::Horizontal)
                bar->resize(bar->width(), icon);
            else
                bar->resize(icon, bar->height());
        }
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
        if (free) {
            if (slider->orientation() == Qt::Horizontal)
                slider->resize(slider->width(), 2 * icon);
            else
                slider->resize(2 * icon, slider->height());
        }
        // The thumb length from the table goes into a dynamic property on the slider, 30 at
        // medium.
        slider->setProperty(thumbproperty, thumblengthof(to));
    } else if (qobject_cast<QStatusBar*>(control)) {
        scalefont(control, from, to);
        // At large this is 24 + 8 = 32.
        control->setFixedHeight(fontheightof(to) + 8);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(control);
               view || control->inherits("TByteEditor")) {
        // The view scrolls to its first item before it is rescaled.
        if (view && view->model() && view->model()->rowCount() > 0)
            view->scrollTo(view->model()->index(0, 0));
        // Updates are off while the font, icons and column widths change, and on again before a
        // list view is rearranged.
        control->setUpdatesEnabled(false);
        scalefont(control, from, to);
        // As with buttons, only icons at exactly the old size change.
        if (view && !view->iconSize().isEmpty() &&
            view->iconSize() == QSize(iconsizeof(from), iconsizeof(from)))
            view->setIconSize(QSize(icon, icon));
        if (auto* tree = qobject_cast<QTreeView*>(control))
            for (int c = 0; c < tree->header()->count(); ++c)
                tree->header()->resizeSection(c, roundhalfeven(tree->header()->sectionSize(c) * ratio));
        control->setUpdatesEnabled(true);
        if (auto* list = qobject_cast<QListView*>(control))
            arrangelistview(list);
    } else if (auto* toolbar = qobject_cast<QToolBar*>(control)) {
        toolbar->setIconSize(QSize(icon, icon));
    } else if (ispanel(control)) {
        scalefont(control, from, to);
    }
}

int geteditheight(const QWidget* control)
{
    const int text = QFontMetrics(control->font()).height();
    // The border is one pixel here; a framed edit or grid takes eight of them.
    bool framed = true;
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        framed = edit->hasFrame();
    if (qobject_cast<const QAbstractSpinBox*>(control))
        framed = false;
    // A 16 px high font gives 24 for a framed line edit and 22 for a spin box or a frameless edit.
    return text + (framed ? 8 : 6);
}

QSize getpaneltextsize(QWidget* form, QWidget* panel)
{
    // Measured in the form's font, not the panel's, with the margins and the frame width counted
    // on both sides.
    QSize size = QFontMetrics(form->font()).size(Qt::TextShowMnemonic, panelcaption(panel));
    const QMargins margins = controlmargins(panel);
    int border = 0;
    if (const auto* frame = qobject_cast<const QFrame*>(panel))
        border = frame->frameWidth();
    return QSize(size.width() + margins.left() + margins.right() + 2 * border,
                 size.height() + margins.top() + margins.bottom() + 2 * border);
}

QSize gettextsize(QWidget* control)
{
    const QMargins m = controlmargins(control);
    auto withmargins = [&m](QSize s) { return QSize(s.width() + m.left() + m.right(), s.height() + m.top() + m.bottom()); };
    const QString blanks = QStringLiteral("    ");
    // A panel's caption is measured against its window's font.
    if (ispanel(control))
        return getpaneltextsize(control->window(), control);
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QSize s = textextent(control, label->text());
        // A wrapped label's height is its text laid out at the label's current width (at least 1)
        // in a very tall rectangle.
        if (label->wordWrap())
            s.setHeight(QFontMetrics(control->font())
                            .boundingRect(QRect(0, 0, std::max(label->width(), 1), 100000),
                                          Qt::TextWordWrap | Qt::TextShowMnemonic, label->text())
                            .height());
        s = withmargins(s);
        // The width of four spaces is added after the margins.
        s.setWidth(s.width() + QFontMetrics(control->font()).horizontalAdvance(blanks));
        return s;
    }
    // Edits keep their width; only the height comes from the font.
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractSpinBox*>(control))
        return withmargins(QSize(control->width(), geteditheight(control)));
    // Check boxes and radio buttons measure their caption with "OO" and four spaces appended.
    if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control))
        return withmargins(
            textextent(control, static_cast<QAbstractButton*>(control)->text() + QStringLiteral("OO") + blanks));
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QSize s = withmargins(textextent(control, button->text() + blanks));
        const QSize glyph = glyphsize(button);
        if (glyph.isValid() && !glyph.isEmpty()) {
            const auto* tool = qobject_cast<QToolButton*>(control);
            // A glyph adds its size plus 4 below the text on text-under-icon tool buttons and
            // beside it otherwise; tool buttons are at least as tall as the glyph.
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                s.setHeight(s.height() + glyph.height() + 4);
            else
                s.setWidth(s.width() + glyph.width() + 4);
            if (tool)
                s.setHeight(std::max(s.height(), glyph.height()));
        }
        if (isarrowbutton(control)) {
            // The arrow width follows the scaling of the window's resizer, found among the
            // window's children; with none found, it counts as small.
            const TCustomDialogResizing* owner = control->window()->findChild<TCustomDialogResizing*>();
            s.setWidth(s.width() + arrowwidthof(owner ? owner->current() : ics_small) + 4);
        }
        return s;
    }
    // Other controls give 0×0, which getsize treats as having no text size.
    return QSize(0, 0);
}

void arrangelistview(QListView* view)
{
    // Only icon mode is arranged.
    if (!view || view->viewMode() != QListView::IconMode)
        return;
    view->setUpdatesEnabled(false);
    const QSize icon = view->iconSize();
    // The first item's rectangle sets the cell width; with an empty model, the icon size does.
    const QRect first = view->model() && view->model()->rowCount() > 0
                            ? view->visualRect(view->model()->index(0, 0))
                            : QRect(0, 0, icon.width(), icon.height());
    const int fontheight = std::abs(view->font().pixelSize() > 0 ? view->font().pixelSize()
                                                                  : QFontMetrics(view->font()).height());
    // A 32×32 icon, a first item 60 wide and a 13 px font give a grid of 90×74.
    const int across = roundhalfeven(1.5 * first.width());
    const int down = icon.isEmpty() ? 2 * fontheight + 48 : icon.height() + 2 * fontheight + 16;
    view->setGridSize(QSize(across, down));
    view->setUpdatesEnabled(true);
    // Lays the items out on the new grid once updates are back on.
    view->doItemsLayout();
}

void realigntoolbars(QWidget* form)
{
    if (!form)
        return;
    for (QToolBar* toolbar : form->findChildren<QToolBar*>()) {
        toolbar->updateGeometry();
        // A free toolbar that is not held by a main window adjusts its own size; the others are
        // placed by their layout or their window.
        if (!inlayout(toolbar) && !toolbar->parentWidget()->inherits("QMainWindow"))
            toolbar->adjustSize();
    }
}
