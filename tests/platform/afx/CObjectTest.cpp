/*
 * Checks the runtime class data that the DECLARE and IMPLEMENT macros attach to CObject classes:
 * names, sizes, base links, creation and lookup by name. A small hierarchy uses each kind of macro
 * once, plus one class with none, so the tests can tell apart what each kind allows. Type
 * questions are answered by following base links from an object's runtime class up to CObject,
 * whose own link is null.
 */
#include "platform/afx/CObject.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace {

// A small hierarchy: a dynamic base that cannot be created by name, a serial class, and a dynamic-create
// class below it.
class TestShape : public CObject {
    DECLARE_DYNAMIC(TestShape)
};

// Serial classes can also be created at run time, which needs the default constructor. The initial
// width lets a test see that it really ran.
class TestBox : public TestShape {
    DECLARE_SERIAL(TestBox)

  public:
    TestBox() = default;
    int width = 3;
};

class TestLabelledBox : public TestBox {
    DECLARE_DYNCREATE(TestLabelledBox)
};

// Without a macro it has no runtime class of its own and answers with the one inherited from
// CObject.
class TestPlain : public CObject {};

}  // namespace

// The second argument becomes the base link that IsKindOf follows, so it has to name the real base
// class. The 2 is the schema number read back below.
IMPLEMENT_DYNAMIC(TestShape, CObject)
IMPLEMENT_SERIAL(TestBox, TestShape, 2)
IMPLEMENT_DYNCREATE(TestLabelledBox, TestBox)

TEST(CObject, RuntimeClassDescribesTheClass) {
    const CRuntimeClass* box = RUNTIME_CLASS(TestBox);
    EXPECT_STREQ(box->m_lpszClassName, "TestBox");
    EXPECT_EQ(box->m_nObjectSize, static_cast<int>(sizeof(TestBox)));
    EXPECT_EQ(box->m_wSchema, 2u);
    EXPECT_EQ(box->m_pBaseClass, RUNTIME_CLASS(TestShape));
    EXPECT_EQ(RUNTIME_CLASS(TestShape)->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
}

TEST(CObject, IsKindOfFollowsTheBaseChain) {
    const TestLabelledBox labelled;
    const TestShape shape;
    const TestPlain plain;
    struct Case {
        const char* what;
        // A reference to the base, so the answer depends on the object's actual class and not on
        // the type it is held by.
        const CObject& object;
        const CRuntimeClass* cls;
        BOOL expected;
    };
    const Case cases[] = {
        {"labelled box is a labelled box", labelled, RUNTIME_CLASS(TestLabelledBox), TRUE},
        {"labelled box is a box", labelled, RUNTIME_CLASS(TestBox), TRUE},
        {"labelled box is a shape", labelled, RUNTIME_CLASS(TestShape), TRUE},
        {"labelled box is an object", labelled, RUNTIME_CLASS(CObject), TRUE},
        {"shape is not a box", shape, RUNTIME_CLASS(TestBox), FALSE},
        {"undeclared class answers as its base", plain, RUNTIME_CLASS(CObject), TRUE},
        {"undeclared class is no shape", plain, RUNTIME_CLASS(TestShape), FALSE},
        {"nothing is kind of null", labelled, nullptr, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object.IsKindOf(c.cls), c.expected) << c.what;
    }
}

TEST(CObject, OnlySerialClassesAreSerializable) {
    EXPECT_TRUE(TestBox().IsSerializable());
    EXPECT_FALSE(TestShape().IsSerializable());
    // Being serializable is not inherited: TestBox is serial, but the class below it was declared
    // with the dynamic-create macro only.
    EXPECT_FALSE(TestLabelledBox().IsSerializable());
    EXPECT_FALSE(TestPlain().IsSerializable());
}

TEST(CObject, CreateObjectMakesTheRightClassOrNull) {
    // CreateObject returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<CObject> box(RUNTIME_CLASS(TestBox)->CreateObject());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetRuntimeClass(), RUNTIME_CLASS(TestBox));
    // The cast relies on the runtime class having been confirmed just above.
    EXPECT_EQ(static_cast<TestBox*>(box.get())->width, 3);

    std::unique_ptr<CObject> labelled(RUNTIME_CLASS(TestLabelledBox)->CreateObject());
    ASSERT_NE(labelled, nullptr);
    EXPECT_TRUE(labelled->IsKindOf(RUNTIME_CLASS(TestLabelledBox)));

    // These classes have runtime data but no way to be created, so the answer is null rather than
    // an exception.
    EXPECT_EQ(RUNTIME_CLASS(TestShape)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
}

TEST(CObject, FromNameFindsOnlyCreatableClasses) {
    EXPECT_EQ(CRuntimeClass::FromName("TestBox"), RUNTIME_CLASS(TestBox));
    EXPECT_EQ(CRuntimeClass::FromName("TestLabelledBox"), RUNTIME_CLASS(TestLabelledBox));
    // TestShape has a runtime class, yet it is not found because it cannot be created. Names must
    // also match in case, and a null name gives null.
    EXPECT_EQ(CRuntimeClass::FromName("TestShape"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("testbox"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);

    // Lookup and creation together build an object from its name alone, and its base links work as
    // for any other.
    std::unique_ptr<CObject> made(CRuntimeClass::FromName("TestBox")->CreateObject());
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(TestShape)));
}
