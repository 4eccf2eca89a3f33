#include "common/xprogresswait.h"

XProgressWait::XProgressWait(QWidget *parent)
    : QWidget(parent)
{
}

void XProgressWait::setText(QString text)
{
    mText = text;
}
