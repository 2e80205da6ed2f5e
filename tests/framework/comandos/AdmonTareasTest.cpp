/*
 * Checks that the known window returns from its minimized state and is forgotten once destroyed,
 * and that a call with none known does nothing.
 */
#include "framework/comandos/AdmonTareas.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

TEST(AdmonTareas, RestoresTheKnownWindowAndForgetsAClosedOne)
{
    TAdmonTareas::MostrarAdmonTareas(); // none known: nothing happens
    {
        // Destroyed at the inner brace, after which Ventana() must be null.
        QWidget ventana;
        TAdmonTareas::SetVentana(&ventana);
        ventana.showMinimized();
        TAdmonTareas::MostrarAdmonTareas();
        EXPECT_FALSE(ventana.isMinimized());
        EXPECT_TRUE(ventana.isVisible());
    }
    EXPECT_EQ(TAdmonTareas::Ventana(), nullptr);
    TAdmonTareas::MostrarAdmonTareas();
}

} // namespace
} // namespace kferrox
