#pragma once

// The control identifiers an operator's actions reach, as the main window numbers them: the fixed
// controls, then every edit, drop-down and button of the five pages in catalogue order from 2000 on.
// Written out here so that the tests find the controls the way a driver from outside does.
namespace OperatorControls {

inline constexpr int tabs = 1000;
inline constexpr int statusLine = 1001;
inline constexpr int language = 1002;

inline constexpr int noControl = 0;

// Pages 0 and 4.
struct AlibabaCloudPage {
    int index;
    int productKey;
    int deviceName;
    int deviceSecret;
    int url;
    int port;
    int service;
    int subTopic;
    int pubTopic;
    int selfTest;
    int write;
};

// Pages 1 and 3; page 3 has no self-test button.
struct SelfHostedPage {
    int index;
    int clientId;
    int domain;
    int port;
    int username;
    int password;
    int subTopic;
    int pubTopic;
    int tls;
    int cleanSession;
    int selfTest;
    int write;
};

// Page 2.
struct TencentCloudPage {
    int index;
    int productKey;
    int deviceName;
    int deviceSecret;
    int port;
    int subTopic;
    int pubTopic;
    int selfTest;
    int write;
};

inline constexpr AlibabaCloudPage printerAlibabaCloud{0,    2000, 2001, 2002, 2003, 2004,
                                                      2005, 2006, 2007, 2008, 2009};
inline constexpr SelfHostedPage printerSelfHosted{1,    2010, 2011, 2012, 2013, 2014,
                                                  2015, 2016, 2017, 2018, 2019, 2020};
inline constexpr TencentCloudPage printerTencentCloud{2, 2021, 2022, 2023, 2024, 2025, 2026, 2027, 2028};
inline constexpr SelfHostedPage boxSelfHosted{3,    2029, 2030, 2031, 2032,      2033,
                                              2034, 2035, 2036, 2037, noControl, 2038};
inline constexpr AlibabaCloudPage boxAlibabaCloud{4,    2039, 2040, 2041, 2042, 2043,
                                                  2044, 2045, 2046, 2047, 2048};

} // namespace OperatorControls
