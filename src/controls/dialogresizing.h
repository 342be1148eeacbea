// Dialog scaling in the program's three layout sizes: small, medium and large
// icons (16, 24, 32 pixels) with fonts of 13, 19 and 24 pixels, scale factors
// 1.0, 1.5 and 2.0. Every form carries one scaling component. When the size
// changes it sets the form's font, rescales the form's image lists, resizes
// its controls kind by kind, scales column widths, works out the client size
// its layout groups need, sets it and centres the form again.
//
// TDialogResizing serves dialogs and other secondary forms; all of them are
// listed program-wide, so setalliconscaling reaches every open form at once,
// and a form not shown yet keeps the new size pending until its first show.
// TMainformResizing serves the main window: applied at once, the window's
// size left alone.
//
// The size rules were made for forms whose controls sit at fixed places. Here
// a control inside a Qt layout takes its size from the layout (which follows
// the new font by itself); the rules set sizes only for controls outside one.
// The alignment, anchors, margins and auto-size the rules ask about are kept
// as properties of the widget (setcontrolalign and its kin); a widget in a
// vertical box layout counts as aligned to the top, in a horizontal one as
// aligned to the left. A form with a layout and no group of its own takes its
// client size from its layout: its size scaled by the factor, at least what
// the layout needs.
#pragma once

#include "model/iconscaling.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QListView;
class TStaticImageList;

// ---- The three sizes
int iconsizeof(Ticonscaling scaling);      // 16, 24, 32
int fontheightof(Ticonscaling scaling);    // 13, 19, 24 pixels
double scalefactorof(Ticonscaling scaling);  // 1.0, 1.5, 2.0
int thumblengthof(Ticonscaling scaling);   // 20, 30, 40: track bars
// To the nearest integer, a half to the even neighbour (-19.5 gives -20).
int roundhalfeven(double value);

enum TAssignedControlType { ac_Custom, ac_VSeparator, ac_DescriptionPanel, ac_DescriptionEdit };
enum TGroupDirection { gd_none, gd_horizontal, gd_vertical, gd_overlapped };
enum TSetSizeType { ss_none, ss_SetClientWidth, ss_SetClientHeight, ss_SetClientSize, ss_SetWidth, ss_SetHeight,
                    ss_SetSize };
enum TScalingType { sc_none, sc_ScaleWidthByRatio, sc_ScaleSizeByFactors };

// ---- What the rules ask of a control
enum Tcontrolalign { al_none, al_top, al_bottom, al_left, al_right, al_client };
enum Tanchor { an_left = 1, an_top = 2, an_right = 4, an_bottom = 8 };
Tcontrolalign controlalign(const QWidget* control);
void setcontrolalign(QWidget* control, Tcontrolalign align);
// Left and top unless set.
int controlanchors(const QWidget* control);
void setcontrolanchors(QWidget* control, int anchors);
// The outer margins of a control that aligns with margins (else none).
QMargins controlmargins(const QWidget* control);
void setcontrolmargins(QWidget* control, const QMargins& margins);
bool controlautosize(const QWidget* control);
void setcontrolautosize(QWidget* control, bool on);
// The size inside a control's frame, and setting it.
QSize clientsize(const QWidget* control);
void setclientsize(QWidget* control, int width, int height);

class TCustomDialogResizing;
class TDialogResizingCollection;

// One control's rule in a layout group.
class TDialogResizingItem {
public:
    explicit TDialogResizingItem(TDialogResizingCollection* collection);
    ~TDialogResizingItem();
    TDialogResizingItem(const TDialogResizingItem&) = delete;
    TDialogResizingItem& operator=(const TDialogResizingItem&) = delete;

    QWidget* AssignedControl() const { return assignedcontrol_; }
    // Also records the control's design size.
    void setassignedcontrol(QWidget* control);
    TAssignedControlType AssignedControlType() const { return assignedcontroltype_; }
    // Applies a preset when the control fits it; ac_Custom changes nothing.
    void setassignedcontroltype(TAssignedControlType type);
    QWidget* SetSizeControl() const { return setsizecontrol_; }
    void setsetsizecontrol(QWidget* control);
    TGroupDirection GroupDirection() const { return groupdirection_; }
    void setgroupdirection(TGroupDirection direction);
    TDialogResizingCollection& Group() { return *group_; }
    const TDialogResizingCollection& Group() const { return *group_; }
    bool UseTextWidth() const { return usetextwidth_; }
    void setusetextwidth(bool on);
    bool UseTextHeight() const { return usetextheight_; }
    void setusetextheight(bool on);
    bool IgnoreWidth() const { return ignorewidth_; }
    void setignorewidth(bool on);
    bool IgnoreHeight() const { return ignoreheight_; }
    void setignoreheight(bool on);
    bool ForceDirection() const { return forcedirection_; }
    void setforcedirection(bool on);
    TSetSizeType SetSizeType() const { return setsizetype_; }
    void setsetsizetype(TSetSizeType type);
    TScalingType ScalingType() const { return scalingtype_; }
    void setscalingtype(TScalingType type);
    double ScaleXFactor() const { return scalexfactor_; }
    void setscalexfactor(double factor);
    double ScaleYFactor() const { return scaleyfactor_; }
    void setscaleyfactor(double factor);
    int DesignWidth() const { return designwidth_; }
    void setdesignwidth(int width);
    int DesignHeight() const { return designheight_; }
    void setdesignheight(int height);
    bool ResetAutosize() const { return resetautosize_; }
    void setresetautosize(bool on);
    bool Enabled() const { return enabled_; }
    void setenabled(bool on);
    std::function<void(TDialogResizingCollection& group, QSize& size)> OnAfterGetGroupSize;

    // The item's size (applying its size rule on the way).
    QSize getsize(QWidget* form);
    // The preset the properties amount to.
    TAssignedControlType derivedcontroltype() const;
    // As form designers show it.
    std::string displayname() const;
    TDialogResizingCollection* collection() const { return collection_; }

private:
    friend class TDialogResizingCollection;
    void changed();
    bool onlypresetset(TAssignedControlType type) const;

    TDialogResizingCollection* collection_;
    std::unique_ptr<TDialogResizingCollection> group_;
    QPointer<QWidget> assignedcontrol_;
    QPointer<QWidget> setsizecontrol_;
    TAssignedControlType assignedcontroltype_ = ac_Custom;
    TGroupDirection groupdirection_ = gd_none;
    bool usetextwidth_ = false, usetextheight_ = false, ignorewidth_ = false, ignoreheight_ = false,
         forcedirection_ = false, resetautosize_ = false, enabled_ = true;
    TSetSizeType setsizetype_ = ss_none;
    TScalingType scalingtype_ = sc_none;
    double scalexfactor_ = 0, scaleyfactor_ = 0;
    int designwidth_ = 0, designheight_ = 0;
};

// The items of a layout group; owned by a resizer or by an item (nested).
class TDialogResizingCollection {
public:
    explicit TDialogResizingCollection(TCustomDialogResizing* resizer);
    explicit TDialogResizingCollection(TDialogResizingItem* owner);
    ~TDialogResizingCollection();

    int count() const { return static_cast<int>(items_.size()); }
    TDialogResizingItem* getitem(int index) const;
    TDialogResizingItem& add();
    void remove(int index);
    void clear();
    // Every item evaluated; widths added across, heights down.
    QSize getgroupsize(QWidget* form, TGroupDirection direction);
    // Derives the owner's direction from its items' alignments (after every change).
    void Update();
    // The resizer at the top of the tree.
    TCustomDialogResizing* resizer() const;
    TDialogResizingItem* owneritem() const { return owneritem_; }

private:
    TCustomDialogResizing* resizer_ = nullptr;
    TDialogResizingItem* owneritem_ = nullptr;
    std::vector<std::unique_ptr<TDialogResizingItem>> items_;
};

// (component, new scaling, allow): may veto the scaling of one component.
using TCanScaleEvent = std::function<void(QObject* component, Ticonscaling scaling, bool& allow)>;

class TCustomDialogResizing : public QObject {
    Q_OBJECT
public:
    explicit TCustomDialogResizing(QWidget* form);
    ~TCustomDialogResizing() override;

    TDialogResizingCollection& Group() { return *group_; }
    TGroupDirection GroupDirection() const { return groupdirection_; }
    void setgroupdirection(TGroupDirection direction);
    bool ForceDirection() const { return forcedirection_; }
    void setforcedirection(bool on);
    QWidget* form() const { return form_; }
    Ticonscaling current() const { return current_; }
    // Whether items scale their design sizes by factors (dialogs only).
    virtual bool factorscaling() const { return false; }

    TCanScaleEvent OnCanScale;
    std::function<void(Ticonscaling oldscaling, Ticonscaling newscaling)> OnBeforeScaling;
    std::function<void(Ticonscaling scaling)> OnAfterScaling;

protected:
    void changescaling(Ticonscaling value);
    void setformfont(Ticonscaling value);
    void scheduleidle();
    // Toolbars realigned at the next idle moment.
    bool toolbarsrealign_ = false;
    QPointer<QWidget> form_;
    Ticonscaling current_ = ics_small;

private:
    std::unique_ptr<TDialogResizingCollection> group_;
    TGroupDirection groupdirection_ = gd_none;
    bool forcedirection_ = false;
    bool idlepending_ = false;
};

class TDialogResizing : public TCustomDialogResizing {
    Q_OBJECT
public:
    // The form is the destination; the resizer scales it when it is first
    // shown or activated, and enters the program-wide list. It starts with
    // the program's current size pending.
    explicit TDialogResizing(QWidget* form);
    ~TDialogResizing() override;

    QWidget* DestinationForm() const { return form_; }
    void setdestinationform(QWidget* form);
    // The current scaling, not a pending one.
    Ticonscaling geticonscaling() const { return current_; }
    Ticonscaling pendingscaling() const { return pending_; }
    void seticonscaling(Ticonscaling value);
    bool activated() const { return activated_; }
    // Called when the form is shown or activated: the first call applies the
    // pending size; every call rewraps word-wrapped labels when asked to.
    void applyscaling();
    QSize getgroupsize();
    bool factorscaling() const override { return true; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void scale(Ticonscaling from, Ticonscaling to);
    void rewraplabels();

    bool activated_ = false;
    Ticonscaling pending_ = ics_small;
    bool labelsrewrap_ = false;
};

class TMainformResizing : public TCustomDialogResizing {
    Q_OBJECT
public:
    explicit TMainformResizing(QWidget* form);
    QWidget* AssociatedForm() const { return form_; }
    Ticonscaling geticonscaling() const { return current_; }
    // Applied at once; the window keeps its size.
    void seticonscaling(Ticonscaling value);
};

// ---- The program-wide list
void registerresizer(TDialogResizing* resizer);
void unregisterresizer(TDialogResizing* resizer);
std::vector<TDialogResizing*> registeredresizers();
// Every registered resizer to this size; remembered as the program's size,
// which resizers made later start from.
void setalliconscaling(Ticonscaling value);
Ticonscaling programiconscaling();

// ---- The routines
// Rescales a square image list from one scaling to another (see the rules
// in dialogresizing.cpp); a list whose images are drawn by a source is drawn
// again, any other stretched.
void scaleimagelist(TStaticImageList& list, Ticonscaling from, Ticonscaling to);
// The same for a list of the form: only square lists of 16, 24, 32, 48 or
// 64 pixels, with the list's change notices held back until it is done.
void scalecomponentimages(TStaticImageList& list, Ticonscaling from, Ticonscaling to);
void resizeimagelist(TStaticImageList& list, int size);
// Every image list of the form, then every other component.
void scalecomponents(QWidget* form, Ticonscaling from, Ticonscaling to, const TCanScaleEvent& canscale);
void scalecomponent(QWidget* form, QObject* component, Ticonscaling from, Ticonscaling to);
// The caption's extent on the form's font, plus margins and twice the border.
QSize getpaneltextsize(QWidget* form, QWidget* panel);
// The size a control's text needs (0 x 0 for kinds without text).
QSize gettextsize(QWidget* control);
// The height of a single-line edit in the control's font.
int geteditheight(const QWidget* control);
void arrangelistview(QListView* view);
void realigntoolbars(QWidget* form);
