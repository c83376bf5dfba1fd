#pragma once
#include "forms/form.h"
#include "forms/picture.h"

// A form that is never shown: it holds the command's button picture.
class Form1 : public forms::Form {
public:
    Form1();

    forms::PictureBox Picture1{*this, "Picture1"};

    // The component's one instance, created (not shown) on first use.
    static Form1& instance();
};
