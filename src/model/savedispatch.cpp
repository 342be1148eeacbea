// The save dispatch: from a file name to the writer of its type.
#include "model/savedispatch.h"

#include <new>
#include <stdexcept>

void Twritertable::add(filetype type, Twriterfunction writer)
{
    if (type < filetypecount)
        rows_[type] = writer;
}

Twriterfunction Twritertable::find(int type) const
{
    if (type <= 0 || type >= filetypecount)
        return nullptr;
    return rows_[size_t(type)];
}

int Twritertable::count() const
{
    int n = 0;
    for (Twriterfunction row : rows_)
        n += row != nullptr;
    return n;
}

const Twritertable& writertable()
{
    static const Twritertable table = [] {
        Twritertable t;
        registerformatwriters(t);
        return t;
    }();
    return table;
}

int runwriter(Twriterfunction writer, Twriterarguments& arguments)
{
    if (!writer)
        return unsupportedsave;
    // As with the readers, only running out of memory is caught (a record
    // can ask for more than there is or than a string can hold); any other
    // exception is a fault in a writer.
    try {
        return writer(arguments);
    } catch (const std::bad_alloc&) {
        return writerfailed;
    } catch (const std::length_error&) {
        return writerfailed;
    }
}

int savetostream(Twriterarguments& arguments, std::string_view filename)
{
    const int type = getfiletype(filename);
    arguments.type = filetype(type > 0 ? type : 0);
    return runwriter(writertable().find(type), arguments);
}
