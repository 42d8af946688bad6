// Checks over the resource set that catch slips in its tables: duplicate or
// missing ids, a log list that drifts from the shared layout, a reference to
// a resource that does not exist, a picture of the wrong size.
#include "platform/platform.h"
#include "resources/resource.h"
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QString>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Linear search in which the first match wins, so a second template with the same id would never
// be found here. Gives null for an unknown id, which is why the tests assert on the result before
// they dereference it.
const DialogTemplate* Dialog(int id)
{
    for (const DialogTemplate& dialog : VantorelResources().dialogs)
        if (dialog.id == id)
            return &dialog;
    return nullptr;
}

// Ids are only looked up inside the given template, as two templates may use the same control id.
// Not suited to -1, which several controls may share: it would give the first of them.
const ControlTemplate* Control(const DialogTemplate& dialog, int id)
{
    for (const ControlTemplate& control : dialog.controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

// Works on whichever resource table has elements with a member called id: strings, menus, menu
// bars, accelerators and icons are all looked up through it.
template <typename Range, typename Id>
bool HasId(const Range& range, Id id)
{
    return std::any_of(range.begin(), range.end(), [&](const auto& item) { return item.id == id; });
}

TEST(Resources, TemplateIdsAreUnique)
{
    std::set<int> seen;
    // insert reports false in second when the id is already in the set, so the message names the
    // template that repeats an id.
    for (const DialogTemplate& dialog : VantorelResources().dialogs)
        EXPECT_TRUE(seen.insert(dialog.id).second) << "template " << dialog.id << " twice";
    // Counts distinct ids, so a duplicate lowers it as well as a template left out. Adding or
    // removing a template means changing this number, and kNamedControls needs a matching row.
    EXPECT_EQ(seen.size(), 15u);
}

TEST(Resources, ControlIdsAreUniqueWithinTheirTemplate)
{
    for (const DialogTemplate& dialog : VantorelResources().dialogs) {
        // A fresh set for each template: the same control id in two templates is allowed.
        std::set<int> seen;
        for (const ControlTemplate& control : dialog.controls) {
            // The id -1 stands for a control without an id of its own, so it may occur more than
            // once in a template.
            if (control.id == -1)
                continue;
            EXPECT_TRUE(seen.insert(control.id).second) << "control " << control.id << " twice in " << dialog.id;
        }
    }
}

TEST(Resources, EveryScreenHasTheScreenStyleAndFont)
{
    for (const DialogTemplate& dialog : VantorelResources().dialogs) {
        SCOPED_TRACE(dialog.id);
        // The whole style word is compared, not single flags, so one extra bit fails as surely as
        // a missing one.
        EXPECT_EQ(dialog.style, 0x90C800C0u);
        EXPECT_EQ(dialog.exStyle, 0x00000200u);
        EXPECT_EQ(dialog.fontFace, u"MS Sans Serif");
        EXPECT_EQ(dialog.fontPoints, 8);
        // A template without controls would pass the tests that loop over controls without
        // checking anything.
        EXPECT_FALSE(dialog.controls.empty());
    }
}

// One template and the control ids that must be found in it. The check goes one way: a control in
// the template that is not listed here is not reported.
struct NamedControls {
    int dialog;
    std::vector<int> ids;
};

// Every control id the code refers to, with the template it belongs to.
const NamedControls kNamedControls[] = {
    {IDD_ABOUT, {IDC_ABOUT_OK}},
    {IDD_HELP, {IDC_HELP_OK}},
    {IDD_VEHICLE_LIST, {IDC_VEHICLE_LIST}},
    {IDD_VEHICLE_PROFILE,
     {IDC_PROFILE_NAME, IDC_PROFILE_PLATE, IDC_PROFILE_ODOMETER, IDC_PROFILE_REGISTRATION, IDC_PROFILE_POLICY,
      IDC_PROFILE_EXPIRATION, IDC_PROFILE_AGENT, IDC_PROFILE_AGENT2, IDC_PROFILE_DEALER_PHONE, IDC_PROFILE_LOCATION,
      IDC_PROFILE_SAVE, IDC_PROFILE_CANCEL}},
    {IDD_FUEL_LIST, {IDC_FUEL_LIST, IDC_FUEL_CAPTION, IDC_FUEL_NEW, IDC_FUEL_CLEAR, IDC_FUEL_LIST_CANCEL}},
    {IDD_FUEL_FORM,
     {IDC_FUEL_SAVE, IDC_FUEL_CANCEL, IDC_FUEL_VEHICLE, IDC_FUEL_DATE, IDC_FUEL_ODOMETER, IDC_FUEL_AMOUNT,
      IDC_FUEL_PRICE, IDC_FUEL_UNIT, IDC_FUEL_VENDOR, IDC_FUEL_TOTAL, IDC_FUEL_NOTES, IDC_FUEL_PRICE_GALLON,
      IDC_FUEL_PRICE_LITER}},
    {IDD_REPAIR_LIST, {IDC_REPAIR_LIST, IDC_REPAIR_CAPTION, IDC_REPAIR_NEW, IDC_REPAIR_CLEAR, IDC_REPAIR_LIST_CANCEL}},
    {IDD_REPAIR_FORM,
     {IDC_REPAIR_SAVE, IDC_REPAIR_CANCEL, IDC_REPAIR_VEHICLE, IDC_REPAIR_DATE, IDC_REPAIR_ODOMETER, IDC_REPAIR_LOCATION,
      IDC_REPAIR_DESCRIPTION, IDC_REPAIR_TOTAL, IDC_REPAIR_NOTES}},
    {IDD_MAINTENANCE_LIST,
     {IDC_MAINTENANCE_LIST, IDC_MAINTENANCE_CAPTION, IDC_MAINTENANCE_NEW, IDC_MAINTENANCE_CLEAR,
      IDC_MAINTENANCE_LIST_CANCEL}},
    {IDD_MAINTENANCE_FORM,
     {IDC_MAINTENANCE_SAVE, IDC_MAINTENANCE_CANCEL, IDC_MAINTENANCE_VEHICLE, IDC_MAINTENANCE_DATE,
      IDC_MAINTENANCE_ODOMETER, IDC_MAINTENANCE_LOCATION, IDC_MAINTENANCE_DESCRIPTION, IDC_MAINTENANCE_TOTAL,
      IDC_MAINTENANCE_NOTES}},
    {IDD_EXPENSES_LIST,
     {IDC_EXPENSES_LIST, IDC_EXPENSES_CAPTION, IDC_EXPENSES_NEW, IDC_EXPENSES_CLEAR, IDC_EXPENSES_LIST_CANCEL}},
    {IDD_EXPENSES_FORM,
     {IDC_EXPENSES_SAVE, IDC_EXPENSES_CANCEL, IDC_EXPENSES_VEHICLE, IDC_EXPENSES_DATE, IDC_EXPENSES_ODOMETER,
      IDC_EXPENSES_MERCHANT, IDC_EXPENSES_DESCRIPTION, IDC_EXPENSES_TOTAL, IDC_EXPENSES_NOTES}},
    {IDD_TRIP_LIST, {IDC_TRIP_LIST, IDC_TRIP_CAPTION, IDC_TRIP_NEW, IDC_TRIP_CLEAR, IDC_TRIP_LIST_CANCEL}},
    {IDD_TRIP_FORM,
     {IDC_TRIP_SAVE, IDC_TRIP_CANCEL, IDC_TRIP_VEHICLE, IDC_TRIP_DATE, IDC_TRIP_TIME, IDC_TRIP_DESCRIPTION,
      IDC_TRIP_START, IDC_TRIP_END, IDC_TRIP_TRIP_ODOMETER, IDC_TRIP_RATE, IDC_TRIP_TOTAL, IDC_TRIP_BUSINESS,
      IDC_TRIP_PERSONAL, IDC_TRIP_NOTES}},
    {IDD_KEYDATES,
     {IDC_KEYDATES_SAVE, IDC_KEYDATES_CANCEL, IDC_KEYDATES_VEHICLE, IDC_KEYDATES_OIL_DATE, IDC_KEYDATES_OIL_CHECK,
      IDC_KEYDATES_INSURANCE_DATE, IDC_KEYDATES_INSURANCE_CHECK, IDC_KEYDATES_SERVICE_DATE, IDC_KEYDATES_SERVICE_CHECK,
      IDC_KEYDATES_INSPECTION_DATE, IDC_KEYDATES_INSPECTION_CHECK, IDC_KEYDATES_EMISSION_DATE,
      IDC_KEYDATES_EMISSION_CHECK}},
};

TEST(Resources, EveryNamedControlIsInItsTemplate)
{
    for (const NamedControls& named : kNamedControls) {
        const DialogTemplate* dialog = Dialog(named.dialog);
        // Has to stop the test, since the pointer is dereferenced below. The check on each control
        // only records a failure, so one run lists every missing id of the templates it reaches.
        ASSERT_NE(dialog, nullptr) << "no template " << named.dialog;
        for (int id : named.ids)
            EXPECT_NE(Control(*dialog, id), nullptr) << "no control " << id << " in " << named.dialog;
    }
}

// What one log list is expected to have of its own: its ids, and the two measures in which it may
// differ from the repair list.
struct LogList {
    int dialog;
    int list, caption, newButton, clear, cancel;
    // In the template's own units, as y and cy are stored there, before any conversion to pixels.
    short clearY, listHeight;
};

// The repair list has a row too and is compared with itself, which checks that its Clear row is at
// 74 and its list height is 115. The other rows take every remaining value from it.
const LogList kLogLists[] = {
    {IDD_FUEL_LIST, IDC_FUEL_LIST, IDC_FUEL_CAPTION, IDC_FUEL_NEW, IDC_FUEL_CLEAR, IDC_FUEL_LIST_CANCEL, 73, 115},
    {IDD_REPAIR_LIST, IDC_REPAIR_LIST, IDC_REPAIR_CAPTION, IDC_REPAIR_NEW, IDC_REPAIR_CLEAR, IDC_REPAIR_LIST_CANCEL, 74,
     115},
    {IDD_MAINTENANCE_LIST, IDC_MAINTENANCE_LIST, IDC_MAINTENANCE_CAPTION, IDC_MAINTENANCE_NEW, IDC_MAINTENANCE_CLEAR,
     IDC_MAINTENANCE_LIST_CANCEL, 73, 115},
    {IDD_EXPENSES_LIST, IDC_EXPENSES_LIST, IDC_EXPENSES_CAPTION, IDC_EXPENSES_NEW, IDC_EXPENSES_CLEAR,
     IDC_EXPENSES_LIST_CANCEL, 73, 115},
    {IDD_TRIP_LIST, IDC_TRIP_LIST, IDC_TRIP_CAPTION, IDC_TRIP_NEW, IDC_TRIP_CLEAR, IDC_TRIP_LIST_CANCEL, 74, 114},
};

// The log lists share one layout: compared against the repair list, each
// differs only in its ids, Clear's row and the trip list's height.
TEST(Resources, LogListsShareOneLayout)
{
    const DialogTemplate* repair = Dialog(IDD_REPAIR_LIST);
    ASSERT_NE(repair, nullptr);
    for (const LogList& kind : kLogLists) {
        SCOPED_TRACE(kind.dialog);
        const DialogTemplate* dialog = Dialog(kind.dialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(std::tie(dialog->x, dialog->y, dialog->cx, dialog->cy), std::make_tuple(0, 0, 212, 128));
        // The loop below uses one index for both templates, so differing counts must end the test
        // before it starts.
        ASSERT_EQ(dialog->controls.size(), repair->controls.size());
        // Matched to controls by position, so the order here is a rule for the templates: list,
        // caption, New, Clear, Cancel, and no sixth control. The same controls in another order
        // fail the id check.
        const int ids[] = {kind.list, kind.caption, kind.newButton, kind.clear, kind.cancel};
        for (std::size_t i = 0; i < dialog->controls.size(); ++i) {
            const ControlTemplate& mine = dialog->controls[i];
            // A copy, so that the id and the allowed differences can be put in without touching
            // the shared repair template.
            ControlTemplate expected = repair->controls[i];
            expected.id = ids[i];
            // For the trip list, Clear is expected at y 74 and the list with height 114 in place
            // of the repair list's 115; its other three controls must sit exactly where the repair
            // list has them.
            if (mine.id == kind.clear)
                expected.y = kind.clearY;
            if (mine.id == kind.list)
                expected.cy = kind.listHeight;
            EXPECT_EQ(mine.id, expected.id);
            EXPECT_EQ(mine.cls, expected.cls);
            EXPECT_EQ(mine.text, expected.text);
            EXPECT_EQ(mine.style, expected.style);
            EXPECT_EQ(std::tie(mine.x, mine.y, mine.cx, mine.cy),
                      std::tie(expected.x, expected.y, expected.cx, expected.cy))
                << "control " << mine.id;
        }
    }
}

// Single-line edits have a border, scroll sideways and take the tab; the
// multi-line ones scroll downwards instead.
TEST(Resources, EditsHaveBorderTabStopAndScrolling)
{
    for (const DialogTemplate& dialog : VantorelResources().dialogs) {
        for (const ControlTemplate& control : dialog.controls) {
            if (control.cls != ControlClass::Edit)
                continue;
            SCOPED_TRACE(testing::Message() << "edit " << control.id << " in " << dialog.id);
            EXPECT_TRUE(control.style & WS_BORDER);
            EXPECT_TRUE(control.style & WS_TABSTOP);
            EXPECT_TRUE(control.style & WS_VISIBLE);
            // Picks which scroll style is required. Only that one is checked: a multi-line edit
            // without WS_VSCROLL fails, but one that has ES_AUTOHSCROLL as well still passes.
            const bool multiLine = control.style & ES_MULTILINE;
            EXPECT_TRUE(control.style & (multiLine ? DWORD{WS_VSCROLL} : DWORD{ES_AUTOHSCROLL}));
        }
    }
}

TEST(Resources, OdometersTakeDigitsOnly)
{
    // Listed by hand, so a new odometer field is only checked once it has a row here. The trip
    // form has three: start, end and trip odometer.
    const std::pair<int, int> odometers[] = {
        {IDD_VEHICLE_PROFILE, IDC_PROFILE_ODOMETER},
        {IDD_FUEL_FORM, IDC_FUEL_ODOMETER},
        {IDD_REPAIR_FORM, IDC_REPAIR_ODOMETER},
        {IDD_MAINTENANCE_FORM, IDC_MAINTENANCE_ODOMETER},
        {IDD_EXPENSES_FORM, IDC_EXPENSES_ODOMETER},
        {IDD_TRIP_FORM, IDC_TRIP_START},
        {IDD_TRIP_FORM, IDC_TRIP_END},
        {IDD_TRIP_FORM, IDC_TRIP_TRIP_ODOMETER},
    };
    for (auto [dialogId, id] : odometers) {
        const DialogTemplate* dialog = Dialog(dialogId);
        ASSERT_NE(dialog, nullptr);
        const ControlTemplate* control = Control(*dialog, id);
        ASSERT_NE(control, nullptr);
        // ES_NUMBER makes an edit control refuse typed characters that are not digits.
        EXPECT_TRUE(control->style & ES_NUMBER) << "control " << id << " in " << dialogId;
    }
}

// The two trip types are one group of automatic radio buttons and nothing
// else: the group starts at Business and ends at the next group start.
TEST(Resources, TripTypesFormOneRadioGroup)
{
    const DialogTemplate* trip = Dialog(IDD_TRIP_FORM);
    ASSERT_NE(trip, nullptr);
    // Held in one local so that the begin and end iterators used below come from the same object.
    const auto controls = trip->controls;
    const auto business = std::find_if(controls.begin(), controls.end(),
                                       [](const ControlTemplate& c) { return c.id == IDC_TRIP_BUSINESS; });
    ASSERT_NE(business, controls.end());
    // Without WS_GROUP on Business, the group would begin at some earlier control, and walking on
    // from Business would not see all of it.
    ASSERT_TRUE(business->style & WS_GROUP);
    std::vector<int> radios;
    for (auto it = business; it != controls.end(); ++it) {
        // Business itself carries WS_GROUP, so it is exempted; otherwise the walk would end before
        // looking at a single control.
        if (it != business && (it->style & WS_GROUP))
            break;
        // The button type is a number in the low bits and not a set of flags, so it is masked out
        // and compared whole. BS_AUTORADIOBUTTON is 9, and a plain bit test for 9 would also
        // accept type 11.
        if (it->cls == ControlClass::Button && (it->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            radios.push_back(it->id);
    }
    // Compares order as well as content: Business first, then Personal, with no third radio button
    // before the next group start.
    EXPECT_EQ(radios, (std::vector<int>{IDC_TRIP_BUSINESS, IDC_TRIP_PERSONAL}));
}

TEST(Resources, KeyDatePickersStartHiddenAndTheirBoxesShown)
{
    const DialogTemplate* keyDates = Dialog(IDD_KEYDATES);
    ASSERT_NE(keyDates, nullptr);
    for (const ControlTemplate& control : keyDates->controls) {
        if (control.cls == ControlClass::DateTimePick) {
            EXPECT_FALSE(control.style & WS_VISIBLE) << control.id;
        }
        // Applies to every control of class Button in the template, so push buttons are held to it
        // as well as check boxes.
        if (control.cls == ControlClass::Button) {
            EXPECT_TRUE(control.style & WS_VISIBLE) << control.id;
        }
    }
}

// What one resource names by id, another must provide.
TEST(Resources, ReferencesBetweenResourcesResolve)
{
    const ResourceSet& set = VantorelResources();
    for (int id : {IDS_TITLE, IDS_BANNER, IDS_CLASS, IDS_NEW})
        EXPECT_TRUE(HasId(set.strings, id)) << id;
    for (const MenuBarTemplate& bar : set.menuBars)
        for (const MenuBarButtonTemplate& button : bar.buttons) {
            // A menu bar button holds only ids: one for its caption in the string table and one
            // for the menu it opens. Either could name an entry that is not there without the
            // compiler noticing.
            EXPECT_TRUE(HasId(set.strings, button.textString)) << button.textString;
            EXPECT_TRUE(HasId(set.menus, button.menu)) << button.menu;
        }
    EXPECT_TRUE(HasId(set.menuBars, IDR_MENUBAR));
    EXPECT_TRUE(HasId(set.accelerators, IDR_ACCELERATORS));
    for (const DialogTemplate& dialog : set.dialogs)
        for (const ControlTemplate& control : dialog.controls)
            if (control.cls == ControlClass::Static && (control.style & SS_ICON) == SS_ICON) {
                // Only static controls of the icon kind are looked up, as the icon id has a
                // meaning for them alone in this check.
                EXPECT_TRUE(HasId(set.icons, control.icon)) << "icon " << control.icon << " in " << dialog.id;
            }
}

// A menu is a flat list in which Popup opens a level and End closes it. For Popup, Item, End the
// depth runs 1, 1, 0.
TEST(Resources, MenuPopupsAreClosed)
{
    for (const MenuTemplate& menu : VantorelResources().menus) {
        int depth = 0;
        for (const MenuItemTemplate& item : menu.items) {
            if (item.kind == MenuItemTemplate::Popup)
                ++depth;
            if (item.kind == MenuItemTemplate::End)
                --depth;
            // Checked after each item because the final depth alone is not enough: End followed by
            // Popup runs -1, 0 and would look balanced at the end.
            EXPECT_GE(depth, 0) << "menu " << menu.id;
        }
        EXPECT_EQ(depth, 0) << "menu " << menu.id;
    }
}

// One picture and what its file must hold. The name is used as the last part of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct PictureCase {
    const char* name;
    int id;
    // Chooses the table to search, icons when true and bitmaps when false; an id is not looked for
    // in the other one.
    bool icon;
    int width, height;
    bool onListGreen;  // drawn on the green that the lists use as background
};

class Pictures : public testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, LoadWithTheirSize)
{
    const PictureCase& c = GetParam();
    const ResourceSet& set = VantorelResources();
    const auto pictures = c.icon ? set.icons : set.bitmaps;
    const auto found =
        std::find_if(pictures.begin(), pictures.end(), [&](const PictureResource& p) { return p.id == c.id; });
    ASSERT_NE(found, pictures.end());
    // The length is passed along with the pointer, so the path need not end in a null character.
    const QImage image(QString::fromUtf8(found->path.data(), static_cast<qsizetype>(found->path.size())));
    // QImage gives a null image when the file is absent or cannot be decoded; stopping here keeps
    // the size and pixel checks from adding misleading failures.
    ASSERT_FALSE(image.isNull()) << found->path;
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    if (c.onListGreen) {
        // Looks at the top left and top right pixels, for the 96 wide strip at x 0 and 95. The
        // mask drops the alpha byte, so opaque green, 0xFF00FF00, compares equal to 0x00FF00.
        for (QPoint corner : {QPoint(0, 0), QPoint(c.width - 1, 0)})
            EXPECT_EQ(image.pixel(corner) & 0xFFFFFFu, 0x00FF00u) << "at " << corner.x() << "," << corner.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, Pictures,
                         testing::Values(PictureCase{"BarButtons", IDB_BAR_BUTTONS, false, 64, 16, false},
                                         PictureCase{"Vehicle", IDB_VEHICLE, false, 32, 21, true},
                                         PictureCase{"LogIcons", IDB_LOG_ICONS, false, 96, 16, true},
                                         PictureCase{"ProgramIcon", IDI_VANTOREL, true, 32, 32, false}),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
