// The field body base: the class id and the two layout values shared by every body.
#include "DwFieldBody.h"

DwFieldBody::DwFieldBody() : m_iLineOffset(0), m_iFolding(1) { SetClass(kCidFieldBody, "DwFieldBody"); }

DwFieldBody::DwFieldBody(const DwFieldBody& other)
    : DwMessageComponent(other), m_iLineOffset(other.m_iLineOffset), m_iFolding(other.m_iFolding) {}

DwFieldBody::DwFieldBody(const DwString& str, DwMessageComponent* pParent)
    : DwMessageComponent(str, pParent), m_iLineOffset(0), m_iFolding(1) {
  SetClass(kCidFieldBody, "DwFieldBody");
}

DwFieldBody::~DwFieldBody() {}
