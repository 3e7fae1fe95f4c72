/*
 * Replaces, closes and hands over two owned links under one lock: setting a link first drops the
 * one still held, and Take leaves both pointers null, so the destructor destroys nothing that was
 * handed over.
 */
#include "client/LinkSlot.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"

TNormalClnt* LinkSlot::MakeNormal()
{
    DropNormal();
    MyLock guard(&lock_, 1);
    normal_ = new TNormalClnt();
    return normal_;
}

void LinkSlot::SetReal(void* link)
{
    DropReal();
    MyLock guard(&lock_, 1);
    real_ = link;
}

void LinkSlot::CloseSockets()
{
    // Holding the lock through both closes keeps DropNormal and DropReal from deleting a link in
    // the middle of its close.
    MyLock guard(&lock_, 1);
    if (normal_)
        normal_->Close();
    if (real_)
        GetRealLinkOps().close(real_);
}

void LinkSlot::DropNormal()
{
    MyLock guard(&lock_, 1);
    if (!normal_)
        return;
    normal_->Close();  // closed first: its destructor then tells nobody
    delete normal_;
    normal_ = nullptr;
}

void LinkSlot::DropReal()
{
    MyLock guard(&lock_, 1);
    if (!real_)
        return;
    GetRealLinkOps().close(real_);
    GetRealLinkOps().destroy(real_);
    real_ = nullptr;
}

void LinkSlot::Take(TNormalClnt*& normal, void*& real)
{
    MyLock guard(&lock_, 1);
    normal = normal_;
    real = real_;
    normal_ = nullptr;
    real_ = nullptr;
}
