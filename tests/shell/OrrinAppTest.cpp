// The application object without a display: its life cycle's codes.
#include <gtest/gtest.h>

#include "app/OrrinApp.h"

namespace {

TEST(OrrinApp, UninitializeWithoutInitializeReportsIndexSix) {
    OrrinApp app("Nimbrel", "Nimbrel");
    const nRet first = app.Uninitialize();
    EXPECT_EQ(MessageIndexOf(first), kMsgNotInitialized);
    EXPECT_FALSE(IsSuccess(first));
    EXPECT_EQ(MessageIndexOf(app.Uninitialize()), kMsgNotInitialized) << "nothing changed";

    EXPECT_EQ(app.Initialize(nullptr), 0u);
    EXPECT_EQ(app.Uninitialize(), 0u);
    EXPECT_EQ(MessageIndexOf(app.Uninitialize()), kMsgNotInitialized) << "as the destructor's second call";
}

TEST(OrrinApp, IsKnownToTheToolkitsClassRegistry) {
    EXPECT_STREQ(OrrinApp::metaClass.getClassName(), "OrrinApp");
    EXPECT_STREQ(OrrinApp::metaClass.getBaseClass()->getClassName(), "FXApp");
    const FXMetaClass* translator = FXMetaClass::getMetaClassFromName("CAppTranslator");
    ASSERT_NE(translator, nullptr);
    EXPECT_STREQ(translator->getBaseClass()->getClassName(), "FXTranslator");
}

// The one command of the message map ends the event loop, as the toolkit's quit does.
TEST(OrrinApp, QuitCommandIsMapped) {
    OrrinApp app("Nimbrel", "Nimbrel");
    EXPECT_NE(app.handle(nullptr, FXSEL(SEL_COMMAND, OrrinApp::ID_QUIT_APP), nullptr), 0);
}

}  // namespace
