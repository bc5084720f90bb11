// The house component library in one include, for the screens: login values, messages and the
// result check, the progress window, pick lists and lookup buttons, the house controls,
// authorization and the three base screens.
#pragma once

#include "core/house_routines.h"  // EmptyString, Ajusta
#include "core/password.h"        // SenhaOK
#include "core/round_dec.h"       // RoundDec
#include "house/autoriza.h"
#include "house/controls.h"
#include "house/dados_ger_rel.h"
#include "house/house_catalogue.h"
#include "house/login.h"
#include "house/messages.h"
#include "house/padrao_grid.h"
#include "house/pesquisa.h"
#include "house/progress.h"
#include "house/roti_geral.h"
