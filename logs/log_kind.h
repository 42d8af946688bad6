// A log kind as data: its table and record layout, its screens' templates and
// ids, its list columns and the opening words of its questions. The one
// mechanism in log_list_screen.cpp and log_entry_form.cpp runs every kind from
// this; a kind that computes fields or has controls of its own adds hooks.
#pragma once

#include "shell/app_state.h"
#include "platform/platform.h"
#include "store/property.h"
#include "schema/fields.h"
#include "store/record_store.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Where a property of a log record comes from when the form saves it, and
// where it goes when the form loads it.
enum class Source {
    RecordNumber,  // the entry's number (integer)
    NumberText,    // the same number as decimal text
    Field,         // the text of an edit control, cut to its limit
    Picker,        // the date-time of a picker
    DateText,      // the date picker's date as "MM/dd/yyyy"
    VehicleName,   // VehicleRef's name
    VehicleKey,    // VehicleRef's key
    Custom,        // the kind's hooks read and load it
};

struct PropertySource {
    Source source;
    int control = 0;   // Field, Picker
    int limit = 0;     // Field: most characters kept
    int position = 0;  // where the field catalogue puts the property
};

// A layout's entry for a property of the field catalogue (schema/fields.h),
// with its position and its limit.
constexpr PropertySource From(Source source, vantorel::FieldDescriptor field, int control = 0)
{
    return {source, control, field.limit, field.position};
}

// A list column: its header, its width in pixels and the property it shows.
struct LogColumn {
    std::u16string_view header;
    int width;
    int property;
};

// What a kind does beyond the shared mechanism. Every hook may be null.
struct LogKindHooks {
    // After the limits and the date format are set, before the vehicle field.
    void (*setUpForm)(HWND form) = nullptr;
    // A command the mechanism does not handle itself (notifications of edits, combo boxes).
    void (*onCommand)(HWND form, int control, int code) = nullptr;
    // Custom properties: put into the form, read from it.
    void (*loadProperty)(HWND form, int position, const vantorel::PropertyRecord& record) = nullptr;
    vantorel::PropertyValue (*readProperty)(HWND form, int position) = nullptr;
    // The text of a list cell, when it is not simply the column's property.
    std::optional<std::u16string> (*cellText)(const vantorel::PropertyRecord& record, int column) = nullptr;
};

struct LogKindDescriptor {
    LogKind kind;
    std::u16string_view title;  // the list's caption ends with it
    // The opening words of the two questions: Delete's goes on with the date
    // text, Clear's with the vehicle name.
    std::u16string_view deleteQuestion;
    std::u16string_view clearQuestion;
    vantorel::TableId table;

    // The list screen.
    int listTemplate;
    int listView;
    int caption;
    int newButton;
    int clearButton;
    int listCancel;
    int editCommand;
    int deleteCommand;
    int rowIcon;
    std::span<const LogColumn> columns;  // column 0 the date text, the last the hidden number text

    // The entry form.
    int formTemplate;
    int save;
    int formCancel;
    int vehicleField;
    int vehicleFieldLimit;  // 0: none
    int datePicker;
    bool dateShownAsText;                    // the picker always shows "MM/dd/yyyy"
    std::span<const PropertySource> layout;  // property 1 first

    const LogKindHooks* hooks;  // never null
};

const LogKindDescriptor& DescriptorOf(LogKind kind);

// The kinds' hooks, each in the file of its kind; the plain kinds have none.
extern const LogKindHooks kFuelHooks;
extern const LogKindHooks kTripHooks;
inline constexpr LogKindHooks kNoHooks{};
